# cmake -DOUT=FILE -P make_download.cmake: writes the file the example lobby
# downloads from the demo server, 640 KiB of numbered lines, so that its
# progress bar has a few steps to show.
set(line "hestrel demo download, a line of 64 bytes to fill the file ....\n")
string(REPEAT "${line}" 128 block)  # 8 KiB
string(REPEAT "${block}" 80 body)
file(WRITE ${OUT} "${body}")
