#!/usr/bin/env bash
# Makes the sample book's media: short MP3s of Korean sentences (spoken by espeak-ng, levelled
# by sox, encoded by FFmpeg) and an H.264 MP4 of a coloured test pattern (left half red, right
# half blue). They go where the sample service serves the book's assets, and are not kept in
# git. Also the learner's sentences that the demo speaks into the microphone (espeak-ng's voice,
# 16 kHz mono 16-bit WAV, as the microphone hears them). Files that exist are left alone unless
# --force is given.
# Usage: tools/make_sample_media.sh [--force] [media folder [voices folder]]
#        (defaults: sample/content/activities/pages/assets/media, sample/voices)
set -euo pipefail
cd "$(dirname "$0")/.."
force=""
if [ "${1:-}" = "--force" ]; then force=1; shift; fi
out="${1:-sample/content/activities/pages/assets/media}"
voices="${2:-sample/voices}"
mkdir -p "$out" "$voices"
for tool in espeak-ng sox ffmpeg; do
  command -v "$tool" >/dev/null || { echo "make_sample_media: $tool is missing" >&2; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/parlo-media.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Writes through a temporary name, so that a half-made file never stands under the real name.
if [ -n "$force" ] || [ ! -s "$out/hello.mp3" ]; then
  espeak-ng -v ko -s 150 -w "$work/voice.wav" "안녕하세요. 만나서 반갑습니다."
  sox "$work/voice.wav" -r 44100 -c 1 "$work/level.wav" gain -n -3
  ffmpeg -hide_banner -loglevel error -y -i "$work/level.wav" -c:a libmp3lame -b:a 64k "$work/hello.mp3"
  mv "$work/hello.mp3" "$out/hello.mp3"
fi

# The dialogue pages' lines, one MP3 each: A and B in two voices.
talk_lines=(
  "m3|안녕하세요. 저는 민수예요."
  "f2|안녕하세요. 저는 지영이에요."
  "m3|만나서 반가워요."
  "f2|저도 반가워요."
)
for i in "${!talk_lines[@]}"; do
  name="talk_$((i + 1)).mp3"
  if [ -n "$force" ] || [ ! -s "$out/$name" ]; then
    voice="${talk_lines[$i]%%|*}"
    espeak-ng -v "ko+$voice" -s 150 -w "$work/talk.wav" "${talk_lines[$i]#*|}"
    sox "$work/talk.wav" -r 44100 -c 1 "$work/talk_level.wav" gain -n -3
    ffmpeg -hide_banner -loglevel error -y -i "$work/talk_level.wav" -c:a libmp3lame -b:a 64k "$work/$name"
    mv "$work/$name" "$out/$name"
  fi
done

if [ -n "$force" ] || [ ! -s "$out/pattern.mp4" ]; then
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "color=c=0xFF0000:s=320x240:r=25:d=3" \
    -f lavfi -i "color=c=0x0000FF:s=160x240:r=25:d=3" \
    -filter_complex "[0][1]overlay=160:0,format=yuv420p" \
    -c:v libx264 -preset veryfast -g 25 -movflags +faststart "$work/pattern.mp4"
  mv "$work/pattern.mp4" "$out/pattern.mp4"
fi
for pair in "hello:안녕하세요." "school:학교에 가요." "friend:친구를 만났어요." \
    "talk_1:안녕하세요. 저는 민수예요." "talk_2:안녕하세요. 저는 지영이에요." \
    "talk_3:만나서 반가워요." "talk_4:저도 반가워요."; do
  name="${pair%%:*}"
  if [ -n "$force" ] || [ ! -s "$voices/$name.wav" ]; then
    espeak-ng -v ko -s 150 -w "$work/$name-22k.wav" "${pair#*:}"
    sox "$work/$name-22k.wav" -r 16000 -c 1 -b 16 "$work/$name.wav"
    mv "$work/$name.wav" "$voices/$name.wav"
  fi
done
echo "sample media in $out, the learner's sentences in $voices"
