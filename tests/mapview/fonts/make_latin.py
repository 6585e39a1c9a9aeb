#!/usr/bin/python3
# Writes latin.ttf, the font of the label tests that lacks every non-Latin letter: DejaVu
# Sans cut down to printable ASCII and the Latin-1 letters. Needs fonts-dejavu-core and
# python3-fonttools.
#
# The face is DejaVu Sans (https://dejavu-fonts.github.io/), under the DejaVu fonts
# licence (a free licence derived from the Bitstream Vera licence), as installed by
# Debian's fonts-dejavu-core in /usr/share/fonts/truetype/dejavu.
import os

from fontTools import subset
from fontTools.ttLib import TTFont

font = TTFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
options = subset.Options()
options.name_IDs = ["*"]
options.layout_features = []
subsetter = subset.Subsetter(options)
subsetter.populate(unicodes=list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)))
subsetter.subset(font)
font.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "latin.ttf"))
