# Writes tune.json for the web page: which WAVE the compressed tune was made
# from, by its name and length, and the compressed file's name, rate and
# length (which the page's progress counts on before it comes).
#   cmake -DWAVE=s.wav -DCOMPRESSED=site/s.mp3 -DRATE=22050 -DOUTPUT=tune.json -P WebTune.cmake
file(SIZE ${WAVE} wave_bytes)
file(SIZE ${COMPRESSED} compressed_bytes)
get_filename_component(compressed_name ${COMPRESSED} NAME)
file(WRITE ${OUTPUT} "{\"wave\": \"s.wav\", \"waveBytes\": ${wave_bytes}, \"compressed\": \"${compressed_name}\", "
                     "\"compressedBytes\": ${compressed_bytes}, \"rate\": ${RATE}}\n")
