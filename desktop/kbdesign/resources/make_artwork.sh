#!/bin/sh
# Makes Brantome's artwork with ImageMagick (Debian imagemagick): the
# program icon, the form's four arrow icons, the keyboard view's three frame
# pictures and the two toolbars' button strips (16 x 15 each, in the
# order of their buttons). Run once in this folder; the files are checked in.
set -e
c=/usr/bin/convert
# Icon: a small keyboard, keys in rows.
key() { echo "-fill white -draw \"rectangle $1,$2 $(($1+$3)),$(($2+$3))\""; }
$c -size 32x32 xc:none -fill '#2b4c7e' -draw 'roundrectangle 1,7 30,26 3,3' \
  -fill white -draw 'rectangle 4,10 8,13' -draw 'rectangle 10,10 14,13' -draw 'rectangle 16,10 20,13' \
  -draw 'rectangle 22,10 27,13' -draw 'rectangle 4,16 10,19' -draw 'rectangle 12,16 16,19' \
  -draw 'rectangle 18,16 27,19' -draw 'rectangle 8,21 23,23' icon32.png
$c icon32.png -resize 16x16 icon16.png
$c icon16.png icon32.png -alpha off -background white brantome.ico
rm icon16.png icon32.png
# Arrows: a black triangle on white.
$c -size 16x16 xc:white -fill black -draw 'polygon 10,3 10,12 5,8' -alpha off left.ico
$c -size 16x16 xc:white -fill black -draw 'polygon 3,10 12,10 8,5' -alpha off up.ico
$c -size 16x16 xc:white -fill black -draw 'polygon 5,3 5,12 10,8' -alpha off right.ico
$c -size 16x16 xc:white -fill black -draw 'polygon 3,5 12,5 8,10' -alpha off down.ico
# Frames: 140 the screen's top left corner, 143 its left edge stretched
# down to the keyboard, 138 the bar above the keyboard.
$c -size 4x4 xc:'#404040' -fill '#808080' -draw 'point 3,3' -type truecolor BMP3:frame_left.bmp
$c -size 4x1 xc:'#404040' -fill '#808080' -draw 'point 3,0' -type truecolor BMP3:frame_top.bmp
$c -size 164x4 xc:'#404040' -fill '#808080' -draw 'line 0,3 163,3' -type truecolor BMP3:frame_corner.bmp
# Toolbar buttons, 16 x 15 on grey.
button() { $c -size 16x15 xc:'#c0c0c0' "$@" -type truecolor "PNG24:b$n.png"; n=$((n+1)); }
n=0
new() { button -fill white -stroke black -draw 'polygon 3,1 10,1 13,4 13,13 3,13 3,1'; }
open() { button -fill '#e0c060' -stroke black -draw 'rectangle 1,4 14,13' -draw 'polyline 1,4 5,1 8,4'; }
save() { button -fill '#3060a0' -stroke black -draw 'rectangle 1,1 14,13' -fill white -draw 'rectangle 4,2 11,6'; }
cut() { button -fill none -stroke black -draw 'circle 4,11 4,13' -draw 'circle 11,11 11,13' -draw 'line 5,9 10,1' -draw 'line 10,9 5,1'; }
copy() { button -fill white -stroke black -draw 'rectangle 1,1 8,9' -draw 'rectangle 6,5 13,13'; }
paste() { button -fill '#a07040' -stroke black -draw 'rectangle 2,2 11,13' -fill white -draw 'rectangle 6,6 14,14'; }
print() { button -fill white -stroke black -draw 'rectangle 4,1 11,6' -fill '#808080' -draw 'rectangle 1,6 14,11'; }
alpha() { button -fill black -draw "text 2,12 'Ab'"; }
numeric() { button -fill black -draw "text 1,12 '12'"; }
blank() { button; }
new; open; save; cut; copy; paste; print; alpha; numeric
$c b0.png b1.png b2.png b3.png b4.png b5.png b6.png b7.png b8.png +append -type truecolor BMP3:toolbar129.bmp
$c b2.png b3.png b4.png b5.png b6.png b7.png b8.png +append -type truecolor BMP3:toolbar128.bmp
rm -f b*.png
