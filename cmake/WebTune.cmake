# Writes tune.json for the web page: which WAVE the compressed tune was made
# from, by its name and length, and the compressed file's name.
#   cmake -DWAVE=s.wav -DCOMPRESSED=s.mp3 -DOUTPUT=tune.json -P WebTune.cmake
file(SIZE ${WAVE} wave_bytes)
file(WRITE ${OUTPUT} "{\"wave\": \"s.wav\", \"waveBytes\": ${wave_bytes}, \"compressed\": \"${COMPRESSED}\"}\n")
