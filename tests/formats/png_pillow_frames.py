"""Prints every frame of an APNG as Pillow shows it: a line "WIDTH HEIGHT MODE", then a line of
its palette indices in hex, top row first."""

import sys

from PIL import Image

with Image.open(sys.argv[1]) as image:
    for index in range(image.n_frames):
        image.seek(index)
        frame = image.copy()
        print(frame.width, frame.height, frame.mode)
        print(frame.tobytes().hex())
