#!/usr/bin/python3
# Writes collection.ttc, the multi-face font file of the font registry's tests: DejaVu
# Sans, DejaVu Sans Bold, DejaVu Serif and DejaVu Sans once more (a repeated name), each
# cut down to a few letters. Needs fonts-dejavu-core and python3-fonttools.
#
# The faces are DejaVu fonts (https://dejavu-fonts.github.io/), under the DejaVu fonts
# licence (a free licence derived from the Bitstream Vera licence), as installed by
# Debian's fonts-dejavu-core in /usr/share/fonts/truetype/dejavu.
import io
import os

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

FACES = ["DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSans.ttf"]
DIR = "/usr/share/fonts/truetype/dejavu"

collection = TTCollection()
for name in FACES:
    font = TTFont(os.path.join(DIR, name))
    options = subset.Options()
    options.name_IDs = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="ABab")
    subsetter.subset(font)
    buffer = io.BytesIO()
    font.save(buffer)
    buffer.seek(0)
    collection.fonts.append(TTFont(buffer))
collection.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "collection.ttc"))
