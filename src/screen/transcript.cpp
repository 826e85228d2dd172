#include "screen/transcript.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "base/failure.h"
#include "screen/console_device.h"

namespace teldir::screen {
namespace {

// Room for the longest run's lines, taken before the run begins.
constexpr std::size_t kTranscriptRoom = 4096;

// Each glyph is copied whole, however few of its bytes it uses, and the
// next one goes where those end: one fixed copy a character.
void append_line(std::string& out, const GlyphTable& glyphs, std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  text = text.substr(0, end == std::string_view::npos ? 0 : end + 1);
  const std::string_view line_end = plain_line_end();
  std::size_t at = out.size();
  out.resize(at + text.size() * std::tuple_size_v<decltype(Glyph::bytes)> + line_end.size());
  for (const char byte : text) {
    const Glyph& glyph = glyphs[static_cast<unsigned char>(byte)];
    std::memcpy(out.data() + at, glyph.bytes.data(), glyph.bytes.size());
    at += glyph.size;
  }
  std::memcpy(out.data() + at, line_end.data(), line_end.size());
  out.resize(at + line_end.size());
}

// Takes the last line out of `text`, from `after` on; where it began. Every
// line end ends in LF.
std::size_t take_last_line(std::string& text, std::size_t after) {
  if (text.size() <= after) return text.size();
  const std::size_t previous_end = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
  const std::size_t start = previous_end == std::string::npos ? 0 : std::max(previous_end + 1, after);
  text.resize(start);
  return start;
}

}  // namespace

Transcript make_transcript(int fd, const GlyphTable& glyphs, bool output_closed) {
  Transcript transcript;
  transcript.fd = fd;
  transcript.glyphs = glyphs;
  transcript.output_closed = output_closed;
  transcript.text.reserve(kTranscriptRoom);
  return transcript;
}

void transcript_line(Transcript& transcript, std::string_view text) {
  append_line(transcript.text, transcript.glyphs, text);
}

void take_progress_row(Transcript& transcript) { transcript.progress_at = take_last_line(transcript.text, 0); }

void transcript_summary(Transcript& transcript, const ScreenLine& line) {
  const std::size_t after = transcript.progress_at == std::string::npos ? 0 : transcript.progress_at;
  take_last_line(transcript.text, after);
  append_line(transcript.text, transcript.glyphs, line.text());
}

std::string transcript_text(const Transcript& transcript) {
  if (transcript.progress_at == std::string::npos) return transcript.text;
  const std::string_view text = transcript.text;
  std::string out(text.substr(0, transcript.progress_at));
  append_line(out, transcript.glyphs, progress_line(transcript.number, transcript.name, transcript.phone).text());
  out += text.substr(transcript.progress_at);
  return out;
}

void send_transcript(const Transcript& transcript) {
  if (transcript.output_closed) base::fail("standard output: not open (closed by the caller)");
  write_plain_text(transcript.fd, transcript_text(transcript));
}

}  // namespace teldir::screen
