#!/bin/sh
# Makes the player's test media in DIR with Debian's ffmpeg (lavfi sources, fixed content):
#   clip.mp4    320x240 25 fps H.264 + 44.1 kHz AAC sine, 5 s, index first (streams over HTTP)
#   short.mp4   the same made for 2 s: played to its end where the length does not matter
#   tone.aac    ADTS AAC sine, 4 s            tone.m4a   AAC only in MP4, 4 s
#   short.aac   ADTS AAC sine, 1 s
#   long.aac    ADTS AAC at 256 kb/s, 6 s: larger than what a reader buffers
#   six.mp4     AAC 5.1 sine, 4 s             sizes.ts   320x240 then 176x144, 1 s each
#   wide.mp4    2560x480 H.264, 1 s           sub.mp4    H.264 + mov_text subtitles, 2 s
#   flash.mp4   black video with a white frame and a beep at each whole second, 6 s
#   NAME.rgb    every frame of short.mp4, sizes.ts and sub.mp4 as ffmpeg converts it to RGB565
#               at its own size: the reference the pictures shown are checked against
# Media played whole are as short as their checks allow: playback runs in real time.
# Usage: make_media.sh DIR. DIR appears whole or not at all, so processes may race to make it.
set -eu
dir=$1
[ -d "$dir" ] && exit 0
mkdir -p "$(dirname "$dir")"
work=$(mktemp -d "$dir.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
x264="-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -bf 0"

ff -f lavfi -i testsrc=size=320x240:rate=25:duration=5 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=5 \
   $x264 -c:a aac -b:a 96k -movflags +faststart -shortest clip.mp4
ff -f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 \
   $x264 -c:a aac -b:a 96k -movflags +faststart -shortest short.mp4
ff -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 -c:a aac -b:a 96k -f adts tone.aac
ff -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -c:a aac -b:a 96k -f adts short.aac
ff -f lavfi -i sine=frequency=440:sample_rate=44100:duration=6 -c:a aac -b:a 256k -f adts long.aac
ff -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 -c:a aac -b:a 96k -movflags +faststart tone.m4a
ff -f lavfi -i sine=frequency=440:sample_rate=48000:duration=4 -af "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0" \
   -c:a aac -b:a 192k six.mp4
ff -f lavfi -i testsrc=size=320x240:rate=25:duration=1 $x264 -f mpegts part1.ts
ff -f lavfi -i testsrc=size=176x144:rate=25:duration=1 $x264 -output_ts_offset 1 -f mpegts part2.ts
cat part1.ts part2.ts > sizes.ts
rm -f part1.ts part2.ts
ff -f lavfi -i testsrc=size=2560x480:rate=25:duration=1 $x264 wide.mp4
printf '1\n00:00:00,300 --> 00:00:00,900\nfirst\n\n2\n00:00:01,200 --> 00:00:01,800\nsecond\n' > sub.srt
ff -f lavfi -i testsrc=size=320x240:rate=25:duration=2 -i sub.srt $x264 -c:s mov_text sub.mp4
rm -f sub.srt
ff -f lavfi -i "color=c=black:size=160x120:rate=25:duration=6,geq=lum='if(lt(mod(N,25),1),235,16)':cb=128:cr=128" \
   -f lavfi -i "aevalsrc='if(lt(mod(t,1),0.04),0.8*sin(2*PI*1000*t),0)':s=44100:d=6" \
   $x264 -c:a aac -b:a 96k -shortest flash.mp4
for name in short.mp4 sizes.ts sub.mp4; do
  ff -i "$name" -autoscale 0 -pix_fmt rgb565le -f rawvideo "${name%.*}.rgb"
done
cd /
mv -T "$work" "$dir" 2>/dev/null || true
