# Writes tune.json for the web page: which WAVE the compressed tune was made
# from, by its name and length, and the compressed file's name and rate.
#   cmake -DWAVE=s.wav -DCOMPRESSED=s.mp3 -DRATE=24000 -DOUTPUT=tune.json -P WebTune.cmake
file(SIZE ${WAVE} wave_bytes)
file(WRITE ${OUTPUT} "{\"wave\": \"s.wav\", \"waveBytes\": ${wave_bytes}, \"compressed\": \"${COMPRESSED}\", \"rate\": ${RATE}}\n")
