#!/bin/sh
# Draws the status indicators' pictures and makes the files the resource
# script takes from them. Run it here after changing a picture:
#   sh make_icons.sh
# Each icon is drawn at 32 pixels (png/ID.png) and at 16 (png/ID_16.png),
# and both go into ID.ico; strip_248.bmp (colour) and strip_259.bmp (mono)
# hold the command bar's images of 16 x 16 in the order of their image
# numbers. Needs ImageMagick's convert and the DejaVu fonts.
set -eu
cd "$(dirname "$0")"
mkdir -p png

draw() {  # draw ID SIZE COMMANDS...: a transparent square with the drawing
  id=$1 size=$2
  shift 2
  out=png/$id.png
  [ "$size" = 16 ] && out=png/${id}_16.png
  convert -size 32x32 xc:none "$@" -filter Box -resize "${size}x${size}" \
    -define png:exclude-chunks=date,time "PNG32:$out"
}

both() {  # both ID COMMANDS...: the 32 and 16 pixel pictures and the .ico
  id=$1
  shift
  draw "$id" 32 "$@"
  draw "$id" 16 "$@"
  convert "png/${id}_16.png" "png/$id.png" "$id.ico"
}

plated() {  # plated ID COMMANDS...: as both, on a light plate that shows on a dark screen too
  id=$1
  shift
  both "$id" -fill '#e8e8e8' -stroke '#808080' -strokewidth 1 -draw "roundrectangle 0,0 31,31 6,6" "$@"
}

bars() {  # bars ID COUNT COLOUR: four rising bars, COUNT of them filled
  id=$1 count=$2 colour=$3
  set --
  for i in 0 1 2 3; do
    x=$((2 + i * 8)) top=$((24 - i * 7))
    fill=none
    [ "$i" -lt "$count" ] && fill=$colour
    set -- "$@" -fill "$fill" -stroke black -strokewidth 2 -draw "rectangle $x,$top $((x + 5)),30"
  done
  [ "$count" = 0 ] && set -- "$@" -stroke "$colour" -strokewidth 4 -draw "line 4,4 28,28" -draw "line 28,4 4,28"
  plated "$id" "$@"
}

battery() {  # battery ID LEVEL COLOUR: a battery filled to LEVEL quarters, 0 charging
  id=$1 level=$2 colour=$3
  set -- -fill none -stroke black -strokewidth 2 -draw "rectangle 2,8 27,24" \
    -fill black -draw "rectangle 28,12 30,20"
  if [ "$level" = 0 ]; then
    set -- "$@" -fill "$colour" -stroke "$colour" -strokewidth 1 \
      -draw "polygon 17,9 8,17 15,17 12,24 22,14 15,14"
  else
    set -- "$@" -fill "$colour" -stroke none -draw "rectangle 5,11 $((5 + level * 5)),21"
  fi
  plated "$id" "$@"
}

label() {  # label ID TEXT COLOUR: a framed key cap with the text
  id=$1 text=$2 colour=$3
  size=22
  [ ${#text} -gt 1 ] && size=15
  both "$id" -fill white -stroke black -strokewidth 2 -draw "roundrectangle 1,1 30,30 5,5" \
    -font DejaVu-Sans-Bold -pointsize $size -fill "$colour" -stroke none -gravity center -annotate +0+0 "$text"
}

dot() {  # dot ID COLOUR LOCK: a coloured key, with a bar under it when locked
  id=$1 colour=$2 lock=$3
  set -- -fill "$colour" -stroke black -strokewidth 2 -draw "circle 16,14 16,3"
  [ "$lock" = 1 ] && set -- "$@" -fill black -draw "rectangle 6,27 26,30"
  plated "$id" "$@"
}

microphone() {  # microphone ID COLOUR
  plated "$1" -fill "$2" -stroke black -strokewidth 2 -draw "roundrectangle 11,2 21,20 5,5" \
    -fill none -draw "arc 6,8 26,26 0,180" -draw "line 16,26 16,30" -draw "line 10,30 22,30"
}

# Signal, states 0-4: colour 247-243, mono 258-254.
bars 247 0 red;   bars 246 1 green; bars 245 2 green; bars 244 3 green; bars 243 4 green
bars 258 0 black; bars 257 1 black; bars 256 2 black; bars 255 3 black; bars 254 4 black
# Battery, states 0 (charging) to 4: colour 242-238, mono 253-249.
battery 242 0 orange; battery 241 1 red; battery 240 2 gold; battery 239 3 green; battery 238 4 green
battery 253 0 black;  battery 252 1 black; battery 251 2 black; battery 250 3 black; battery 249 4 black
# Case: lower, upper, numeric, function, shift.
label 288 a navy; label 287 A navy; label 289 1 navy; label 290 F navy; label 326 S navy
# Modifiers: Alt (and Alpha Upper), Ctrl, Shift, Custom, Caps, Num, Func, Alpha Lower.
label 270 Al maroon; label 271 Ct maroon; label 272 Sh maroon; label 273 Cu maroon
label 274 CA maroon; label 275 Nu maroon; label 276 Fn maroon; label 277 ab maroon
# Colour keys.
dot 332 orange 0; dot 342 orange 1; dot 333 gray 0; dot 314 orange 0; dot 315 orange 1
dot 316 green 0; dot 317 green 1; dot 312 orange 0; dot 313 blue 0; dot 320 yellow 0
# Function and function lock.
label 331 F black; label 341 FL black
# Secure page: a padlock.
plated 280 -fill none -stroke black -strokewidth 3 -draw "arc 9,3 23,21 180,360" \
  -draw "line 9,12 9,16" -draw "line 23,12 23,16" -fill gold -strokewidth 2 -draw "rectangle 5,15 27,30"
# Speech to text: not listening, listening.
microphone 325 gray; microphone 324 red

# The command bar strips: image n of the indicator table at n x 16.
strip() {  # strip OUT ID... (0 for an unused image)
  out=$1
  shift
  set -- $(for id in "$@"; do
    if [ "$id" = 0 ]; then echo "-size 16x16 xc:none"; else echo "png/${id}_16.png"; fi
  done)
  convert "$@" +append -background silver -alpha remove -alpha off -type TrueColor "BMP3:$out"
}
colour="0 247 246 245 244 243 0 242 241 240 239 238 0 270 271 272 273 274 275 276 270 277 280
  288 287 289 290 326 331 341 332 342 333 314 315 316 317 312 313 320 325 324"
mono=$(echo "$colour" | sed 's/\b247\b/258/; s/\b246\b/257/; s/\b245\b/256/; s/\b244\b/255/; s/\b243\b/254/;
  s/\b242\b/253/; s/\b241\b/252/; s/\b240\b/251/; s/\b239\b/250/; s/\b238\b/249/')
strip strip_248.bmp $colour
# The mono strip: grey pictures.
strip strip_259.bmp $mono
convert strip_259.bmp -colorspace Gray -type TrueColor BMP3:strip_259.bmp
