#!/usr/bin/env bash
# Makes the splash picture and the intro video in assets/, and the one-second test clip in
# tests/data/video/. The results are committed; run this only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
font_bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# Splash: 320x240, 24-bit RGB. A red plasma of sine waves, the name across the top and a tagline
# along the bottom.
convert -size 320x240 xc:black -colorspace gray \
  -fx '0.5+0.18*sin(i/19+2*sin(j/31))+0.16*sin((i+j)/27)+0.16*sin(hypot(i-230,j-70)/15)' -auto-level \
  +level-colors '#380000','#ff5a30' \
  \( -size 320x240 radial-gradient:'#ffffff'-'#602020' \) -compose multiply -composite \
  \( -size 320x52 gradient:'#00000000'-'#000000a0' \) -gravity south -compose over -composite \
  -gravity north -font "$font_bold" -pointsize 40 \
  -fill '#00000090' -annotate +2+14 'Korvalen' -fill '#fff4e8' -annotate +0+12 'Korvalen' \
  -gravity south -font "$font" -pointsize 14 -fill '#ffe0d0' -annotate +0+10 'Keeping watch over your system' \
  -alpha off -define png:color-type=2 -depth 8 PNG24:"$root/assets/splash.png"

# The same picture as a plain bitmap, for the Windows program's resources.
convert "$root/assets/splash.png" -alpha off BMP3:"$root/assets/splash.bmp"

# Intro: 4 s of MPEG-1 video (320x240, 25 fps) with MP2 sound in an MPEG program stream. A red
# fractal zoom with the name fading in, over a slow chord.
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "mandelbrot=size=320x240:rate=25:start_scale=2.5:end_scale=0.6:inner=black,trim=duration=4" \
  -f lavfi -i "aevalsrc='0.25*sin(2*PI*220*t)*min(1,t)*min(1,4-t)+0.18*sin(2*PI*277.2*t)*min(1,t/2)*min(1,4-t)+0.15*sin(2*PI*329.6*t)*min(1,t/3)*min(1,4-t)':s=44100:d=4" \
  -filter_complex "[0:v]colorchannelmixer=rr=0.5:rg=0.4:rb=0.3:gr=0.12:gg=0.1:gb=0.05:br=0.08:bg=0.05:bb=0.05,format=yuv420p,\
drawtext=fontfile=$font_bold:text=Korvalen:fontsize=44:fontcolor=white:alpha='min(1,max(0,(t-0.8)/1.2))':\
x=(w-tw)/2:y=(h-th)/2:shadowcolor=black@0.7:shadowx=2:shadowy=2[v]" \
  -map "[v]" -map 1:a -c:v mpeg1video -b:v 900k -g 12 -bf 2 -c:a mp2 -b:a 128k -ac 1 \
  -f mpeg "$root/assets/test3.mpg"

# Test clip: 1 s, 64x48 at 25 fps with B-frames; frame n is a flat grey of luma 40 + 6 (n - 1) so
# that tests can read the frame number back from the picture; a 440 Hz MP2 tone.
mkdir -p "$root/tests/data/video"
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "color=c=black:s=64x48:r=25:d=1,format=yuv420p,geq=lum='40+N*6':cb=128:cr=128" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" \
  -c:v mpeg1video -q:v 2 -g 6 -bf 2 -c:a mp2 -b:a 64k -f mpeg "$root/tests/data/video/clip25.mpg"
