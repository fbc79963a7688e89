// VCD (value change dump) import and export.
#include "interop.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>

namespace {

// The comment a VCD of ours carries, so the exact sample period (which the
// time stamps alone may not show) and an external clock survive a round trip.
constexpr std::string_view kTag = "exported by Velk;";
// These phrases are written after the tag in a $comment by VcdText and searched for there by
// ReadTag.
constexpr std::string_view kPeriodWords = "sample period";
constexpr std::string_view kExternalWords = "external clock";
constexpr std::string_view kRateWords = "sample rate";

// The six C whitespace characters, tested without regard to locale.
constexpr bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Whitespace by byte, for the tokenizer's inner loops.
constexpr auto kSpace = [] {
  // Built at compile time, so the tokenizer tests a byte with one table lookup.
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<size_t>(c)] = IsSpace(static_cast<char>(c));
  return t;
}();

// Splits text into runs of non-whitespace, starting at a byte offset. At gives the offset just
// past the last token, which lets a later pass resume from a saved point such as BodyAt.
class TTokens {
public:
  explicit TTokens(std::string_view text, size_t at = 0) : fText(text), fAt(at) {}
  // The next token, or an empty view at the end.
  std::string_view Next() {
    const char *p = fText.data() + fAt, *end = fText.data() + fText.size();
    // Bytes are read as unsigned so that values above 127 still index the table within range.
    while (p < end && kSpace[static_cast<unsigned char>(*p)])
      ++p;
    const char *start = p;
    while (p < end && !kSpace[static_cast<unsigned char>(*p)])
      ++p;
    fAt = static_cast<size_t>(p - fText.data());
    return {start, static_cast<size_t>(p - start)};
  }
  size_t At() const { return fAt; }

private:
  std::string_view fText;
  size_t fAt;
};

// The var's bits map to channels FirstChannel .. FirstChannel+Kept-1, and Mask has exactly those
// channel bits set.
struct TVar {
  int FirstChannel = 0; // kInteropMaxChannels when none of its bits is kept
  int Width = 1;
  int Kept = 0; // bits that are channels
  uint32_t Mask = 0;
};

// A transparent hash, so Ids.find accepts a string_view without building a std::string.
struct TIdHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct THeader {
  std::vector<TVar> Vars;
  std::unordered_map<std::string, int, TIdHash, std::equal_to<>> Ids;
  // One-character ASCII identifiers are looked up by array index instead of by hashing.
  int Short[128]; // var of a one-character identifier, -1 for none
  std::vector<std::string> Names;
  // Counts every wire bit, including those past 32; a count above 32 produces the note.
  int Declared = 0; // channels the file declares
  uint64_t TsMult = 1;
  int TsExp = 0; // timescale = TsMult * 10^-TsExp s
  bool HaveTimescale = false;
  // The period in time units taken from the tag; 0 when the file has none.
  uint64_t TaggedPeriod = 0;
  double TaggedRate = 0;
  bool TaggedExternal = false;
  bool Reals = false;
  // Byte offset just past "$enddefinitions ... $end", where the value changes begin.
  size_t BodyAt = 0;

  // Returns an index into Vars, or -1 for an identifier that was never declared.
  int Find(std::string_view id) const {
    if (id.size() == 1 && static_cast<unsigned char>(id[0]) < 128)
      return Short[static_cast<unsigned char>(id[0])];
    auto it = Ids.find(id);
    return it == Ids.end() ? -1 : it->second;
  }
};

// The whole token must be a decimal number: a sign, trailing text or overflow fails.
bool ParseU64(std::string_view s, uint64_t &v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// Keeps at most 40 characters of s for messages, adding "..." when it cuts.
std::string Quote(std::string_view s) {
  std::string out(s.substr(0, 40));
  if (s.size() > 40) out += "...";
  return "'" + out + "'";
}

// "1 ns", "10ps", "100 s".
bool ParseTimescale(const std::string &text, THeader &h) {
  // The leading digits are the multiplier; the rest, with blanks dropped, is the unit, so "10ps"
  // and "10 ps" read alike. Example: "100 us" gives TsMult 100 and TsExp 6.
  size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    ++i;
  std::string number = text.substr(0, i), unit;
  for (size_t k = i; k < text.size(); ++k)
    if (!IsSpace(text[k])) unit += text[k];
  // Only the multipliers 1, 10 and 100 are accepted.
  if (number != "1" && number != "10" && number != "100") return false;
  static const struct {
    const char *Unit;
    int Exp;
  } kUnits[] = {{"s", 0}, {"ms", 3}, {"us", 6}, {"ns", 9}, {"ps", 12}, {"fs", 15}};
  for (const auto &u : kUnits)
    if (unit == u.Unit) {
      h.TsMult = number == "1" ? 1 : number == "10" ? 10 : 100;
      h.TsExp = u.Exp;
      h.HaveTimescale = true;
      return true;
    }
  return false;
}

void ReadTag(const std::string &comment, THeader &h) {
  // Only a comment that carries the tag is read; its words are searched only after the tag.
  const size_t tag = comment.find(kTag);
  if (tag == std::string::npos) return;
  if (comment.find(kExternalWords, tag) != std::string::npos) h.TaggedExternal = true;
  const size_t at = comment.find(kPeriodWords, tag);
  if (at == std::string::npos) return;
  TTokens t(comment, at + kPeriodWords.size());
  uint64_t p = 0;
  // The period in time units, read from the token right after "sample period".
  if (ParseU64(t.Next(), p) && p > 0) h.TaggedPeriod = p;
  // The rate as written, when the period in time units is rounded.
  const size_t rate = comment.find(kRateWords, tag);
  if (rate == std::string::npos) return;
  TTokens r(comment, rate + kRateWords.size());
  const std::string_view number = r.Next();
  double v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  // Kept only when the whole token is a positive number.
  if (ec == std::errc() && end == number.data() + number.size() && v > 0) h.TaggedRate = v;
}

// Tokens up to "$end", joined by blanks. False at the end of the text.
bool Section(TTokens &t, std::string *text, std::vector<std::string_view> *tokens = nullptr) {
  // Returns true at "$end". The collected tokens point into t's text and stay valid only as long
  // as that text does.
  for (;;) {
    std::string_view tok = t.Next();
    if (tok.empty()) return false;
    if (tok == "$end") return true;
    if (text) {
      if (!text->empty()) *text += ' ';
      *text += tok;
    }
    if (tokens) tokens->push_back(tok);
  }
}

bool ParseHeader(std::string_view text, THeader &h, std::string &error,
                 std::vector<std::string> &notes) {
  // -1 in every slot: no one-character identifier is declared yet.
  std::fill(std::begin(h.Short), std::end(h.Short), -1);
  TTokens t(text);
  bool first = true;
  for (;;) {
    std::string_view tok = t.Next();
    if (tok.empty()) {
      error = first ? "The file is empty."
                    : "The file ends before its definitions do ($enddefinitions missing).";
      return false;
    }
    // Every header item is a $ keyword followed by tokens up to $end.
    if (tok[0] != '$') {
      error = first ? "Not a VCD file: it does not begin with a $ keyword."
                    : "Not a valid VCD file: " + Quote(tok) + " among the definitions.";
      return false;
    }
    first = false;
    std::string body;
    std::vector<std::string_view> parts;
    if (!Section(t, &body, &parts)) {
      error = "The file ends inside its " + std::string(tok) + " section.";
      return false;
    }
    // The body's offset is recorded here; the value changes are walked later, starting from it.
    if (tok == "$enddefinitions") {
      h.BodyAt = t.At();
      break;
    }
    if (tok == "$comment") ReadTag(body, h);
    if (tok == "$timescale" && !ParseTimescale(body, h)) {
      error = "Not a valid VCD timescale: " + Quote(body) + ".";
      return false;
    }
    if (tok != "$var") continue;
    // $var type size identifier reference [range] $end
    if (parts.size() < 4) {
      error = "Not a valid VCD variable: " + Quote(body) + ".";
      return false;
    }
    uint64_t width = 0;
    // Real variables are registered with Kept 0, so their changes are recognized in the body and
    // then ignored; they add no channel.
    if (parts[0] == "real" || parts[0] == "realtime") {
      h.Reals = true;
      width = 0;
    } else if (!ParseU64(parts[1], width) || width == 0 || width > 65536) {
      error = "Not a valid VCD variable width: " + Quote(body) + ".";
      return false;
    }
    const std::string id(parts[2]);
    // A repeated identifier is another name for a declared signal, so it adds no var and no
    // channels.
    if (h.Find(id) >= 0 || h.Ids.count(id)) continue; // another name of the same signal
    TVar v;
    v.Width = static_cast<int>(width);
    // Bits past the 32nd get no channel: FirstChannel stops at 32 and Kept shrinks. Example: with
    // 30 bits declared, a 4-bit var gets FirstChannel 30, Kept 2 and Mask 0xC0000000.
    v.FirstChannel = std::min(h.Declared, kInteropMaxChannels);
    v.Kept = std::clamp(kInteropMaxChannels - h.Declared, 0, v.Width);
    v.Mask =
        v.Kept == 0 ? 0 : (v.Kept == 32 ? 0xFFFFFFFFu : ((1u << v.Kept) - 1)) << v.FirstChannel;
    // A real var becomes one bit wide with no kept bit and an empty mask.
    if (width == 0) v.Kept = 0, v.Mask = 0, v.Width = 1;
    const int index = static_cast<int>(h.Vars.size());
    h.Vars.push_back(v);
    if (id.size() == 1 && static_cast<unsigned char>(id[0]) < 128)
      h.Short[static_cast<unsigned char>(id[0])] = index;
    else
      h.Ids.emplace(id, index);
    if (width == 0) continue;
    h.Declared += v.Width;
    // The bit numbers of a declared range "[msb:lsb]", else 0 up.
    long msb = v.Width - 1, lsb = 0;
    bool range = false;
    // parts[4] is the optional range written after the reference name.
    if (parts.size() >= 5 && parts[4].front() == '[') {
      const std::string r(parts[4]);
      range = std::sscanf(r.c_str(), "[%ld:%ld]", &msb, &lsb) == 2;
      // "[3]" on a one-bit wire names that single bit.
      if (!range && v.Width == 1 && std::sscanf(r.c_str(), "[%ld]", &lsb) == 1) range = true;
    }
    const std::string name(parts[3]);
    for (int k = 0; k < v.Kept; ++k) {
      if (v.Width == 1 && !range) {
        h.Names.push_back(name);
      } else {
        // Bit k counts from the least significant end. "[7:0]" names the bits [0], [1], ..., while
        // "[0:7]" names them [7], [6], ..., because there lsb 7 is the rightmost digit.
        const long bit = msb >= lsb ? lsb + k : lsb - k;
        h.Names.push_back(name + "[" + std::to_string(bit) + "]");
      }
    }
  }
  if (h.Declared == 0) {
    error = "The VCD file declares no wire (only real variables or none).";
    return false;
  }
  // A file without a timescale is read as 1 ns, with a note.
  if (!h.HaveTimescale) {
    h.TsMult = 1;
    h.TsExp = 9;
    notes.push_back("The VCD file has no timescale; 1 ns taken.");
  }
  if (h.Declared > kInteropMaxChannels)
    notes.push_back("The VCD file has " + std::to_string(h.Declared) + " channels; the first " +
                    std::to_string(kInteropMaxChannels) + " were kept.");
  if (h.Reals) notes.push_back("Real variables of the VCD file were left out.");
  return true;
}

// Bits of a vector value "b0101" for a var, extended to its width.
uint32_t VectorBits(std::string_view digits, const TVar &v, bool &unknown) {
  uint32_t bits = 0;
  const size_t n = digits.size();
  const char lead = n ? digits[0] : '0';
  for (int k = 0; k < v.Kept; ++k) {
    // Digits run most significant first, so bit k is digit n-1-k. Missing high digits extend the
    // value: a leading 1 extends with 0, and a leading x or z repeats itself. Example: "b1" on a
    // 4-bit var gives 0b0001, and "bx" gives four unknown bits.
    char c = static_cast<size_t>(k) < n ? digits[n - 1 - k] : (lead == '1' ? '0' : lead);
    if (c == '1')
      bits |= 1u << k;
    else if (c != '0')
      unknown = true;
  }
  return bits;
}

// First and Last are the first and last time stamps, and Gcd is the gcd of every stamp minus
// First. LastHasChanges says whether a value change followed the last stamp.
struct TBodyScan {
  uint64_t First = 0, Last = 0, Gcd = 0;
  bool Any = false, LastHasChanges = false;
};

// One walk over the value changes. Fill null: the time stamps are checked and
// measured; else the samples are written.
bool WalkBody(std::string_view text, const THeader &h, TBodyScan &scan, uint64_t period,
              std::vector<uint32_t> *fill, bool &unknown, std::string &error) {
  // Both passes start at the body. The first (fill null, period 1) measures the stamps; the second
  // writes samples with the chosen period.
  TTokens t(text, h.BodyAt);
  uint32_t cur = 0;
  uint64_t pos = 0;
  const uint64_t count = fill ? fill->size() : 0;
  // Fills samples pos .. index-1 with the value in force before the current stamp, clamped to
  // count; pos only moves forward.
  auto fillTo = [&](uint64_t index) {
    const uint64_t end = std::min(index, count);
    if (end > pos) std::fill(fill->begin() + pos, fill->begin() + end, cur);
    pos = std::max(pos, end);
  };
  auto badVar = [&](std::string_view id) {
    error = "The VCD file changes an undeclared identifier " + Quote(id) + ".";
    return false;
  };
  for (;;) {
    std::string_view tok = t.Next();
    if (tok.empty()) break;
    const char c = tok[0];
    if (c == '#') {
      uint64_t time = 0;
      if (!ParseU64(tok.substr(1), time)) {
        error = "Not a valid VCD time stamp: " + Quote(tok) + ".";
        return false;
      }
      if (!fill) {
        if (!scan.Any) {
          scan.First = time;
          scan.Any = true;
        } else if (time < scan.Last) {
          error = "The VCD time goes backwards at " + Quote(tok) + ".";
          return false;
        }
        // The first stamp contributes gcd(0, 0) = 0. Example: #0, #10, #30 give Gcd 10.
        scan.Gcd = std::gcd(scan.Gcd, time - scan.First);
        scan.Last = time;
        scan.LastHasChanges = false;
      } else {
        // This stamp's sample index; the samples before it keep the value in force until now. With
        // First 0 and period 10, "#30" fills up to sample 2.
        fillTo((time - scan.First) / period);
      }
      continue;
    }
    if (c == '$') {
      if (tok == "$comment") {
        if (!Section(t, nullptr)) {
          error = "The file ends inside a $comment section.";
          return false;
        }
      }
      continue; // $dumpvars, $dumpon, $dumpoff, $dumpall and their $end
    }
    int var = -1;
    uint32_t bits = 0;
    if (c == 'b' || c == 'B' || c == 'r' || c == 'R') {
      std::string_view id = t.Next();
      if (id.empty()) {
        error = "The file ends inside a value change.";
        return false;
      }
      scan.LastHasChanges = true;
      if (!fill) continue; // the identifiers are checked while the samples are written
      var = h.Find(id);
      if (var < 0) return badVar(id);
      // 'r' changes leave bits at 0; a real var has Kept 0, so the value is dropped below.
      if (c == 'b' || c == 'B') bits = VectorBits(tok.substr(1), h.Vars[var], unknown);
    } else if (c == '0' || c == '1' || c == 'x' || c == 'X' || c == 'z' || c == 'Z') {
      if (tok.size() < 2) {
        error = "Not a valid VCD value change: " + Quote(tok) + ".";
        return false;
      }
      scan.LastHasChanges = true;
      if (!fill) continue;
      var = h.Find(tok.substr(1));
      if (var < 0) return badVar(tok.substr(1));
      if (c == '1') bits = 1;
      // x or z on a var with kept bits reads as 0 and is noted.
      if (c != '0' && c != '1' && h.Vars[var].Kept > 0) unknown = true;
    } else {
      error = "Not a valid VCD value change: " + Quote(tok) + ".";
      return false;
    }
    const TVar &v = h.Vars[var];
    // Replaces only the var's own channel bits; Mask cuts off any bits beyond Kept.
    if (fill && v.Kept > 0) cur = (cur & ~v.Mask) | ((bits << v.FirstChannel) & v.Mask);
  }
  // Pads to the end with the value left after the last changes.
  if (fill) fillTo(count);
  return true;
}

char *AppendU64(char *p, uint64_t v) {
  // 24 bytes is room for the 20 digits of any uint64_t. Both callers pass buf + 1 of a 32-byte
  // buffer.
  return std::to_chars(p, p + 24, v).ptr;
}

// The identifier of channel i: printable characters from '!'.
std::string IdOf(int i) {
  // Writes i in base 94 over '!'..'~', least significant digit first: 0 gives '!', 93 gives '~',
  // and 94 gives '!' followed by '"'.
  std::string id;
  do {
    id += static_cast<char>('!' + i % 94);
    i /= 94;
  } while (i > 0);
  return id;
}

std::string WireName(const std::string &name, int channel) {
  std::string out;
  for (char c : name)
    out += IsSpace(c) || static_cast<unsigned char>(c) < 33 || c == 127 ? '_' : c;
  return out.empty() ? "D" + std::to_string(channel) : out;
}

} // namespace

TImportResult ImportVcd(std::string_view text, const TImportLimits &limits) {
  TImportResult result;
  THeader h;
  if (!ParseHeader(text, h, result.Error, result.Notes)) return result;
  TBodyScan scan;
  bool unknown = false;
  // The first pass checks the stamps and measures them; no sample exists yet.
  if (!WalkBody(text, h, scan, 1, nullptr, unknown, result.Error)) return result;
  if (!scan.Any) {
    result.Error = "The VCD file has no time stamp, so no sample.";
    return result;
  }
  // A single stamp leaves Gcd at 0, and the period is then 1.
  uint64_t period = scan.Gcd == 0 ? 1 : scan.Gcd;
  // The tagged period is used only when the measured gcd is a multiple of it. Example: tagged 2
  // with changes every 10 units gives period 2, which keeps the four unchanged samples between
  // changes.
  const bool tagged = h.TaggedPeriod && period % h.TaggedPeriod == 0;
  if (tagged) period = h.TaggedPeriod;
  // Ours with an external clock: one time unit a sample, whatever the changes.
  if (h.TaggedExternal) period = 1;
  const uint64_t span = (scan.Last - scan.First) / period;
  // If no change follows the last stamp, that stamp marks the end (as VcdText writes it) and is
  // not a sample. Example: #0, #10, #30 with period 10 give a span of 3, and 4 samples if #30 has
  // changes.
  const uint64_t count = std::max<uint64_t>(1, span + (scan.LastHasChanges ? 1 : 0));
  // Checked before the samples are allocated.
  if (count > limits.MaxSamples) {
    result.Error = "The VCD file spans " + std::to_string(count) + " samples; at most " +
                   std::to_string(limits.MaxSamples) + " can be read.";
    return result;
  }
  TLogicCapture &cap = result.Capture;
  cap.Samples.assign(count, 0);
  // Reset here because the first pass never looks at values.
  unknown = false;
  // The second pass writes all count samples, and it is where identifiers are checked.
  if (!WalkBody(text, h, scan, period, &cap.Samples, unknown, result.Error)) {
    cap.Samples.clear();
    return result;
  }
  cap.ChannelCount = std::min(h.Declared, kInteropMaxChannels);
  cap.ChannelNames = std::move(h.Names);
  if (h.TaggedExternal) {
    cap.SampleRate = 0;
  } else if (tagged && h.TaggedRate > 0) {
    cap.SampleRate = h.TaggedRate;
  } else {
    double denominator = static_cast<double>(h.TsMult) * static_cast<double>(period);
    double numerator = 1;
    for (int e = 0; e < h.TsExp; ++e)
      numerator *= 10;
    // 10^TsExp divided by TsMult × period: with 1 ns and period 8, 1e9 / 8 gives 125 MHz.
    cap.SampleRate = numerator / denominator;
  }
  if (unknown) result.Notes.push_back("x and z values of the VCD file were read as 0.");
  result.Ok = true;
  return result;
}

std::string VcdText(const TLogicCapture &capture, std::span<const int> channels) {
  const std::vector<int> chosen = ChosenChannels(capture, channels);
  channels = chosen;
  // The timescale: the largest of 1, 10, 100 x 10^-e s that divides the
  // sample period (in femtoseconds), so every time stamp is exact.
  uint64_t tsMult = 1, perSample = 1;
  int tsExp = 6; // external clock: 1 us a sample
  if (capture.SampleRate > 0) {
    // The period in femtoseconds, in long double.
    const long double periodFs = 1e15L / static_cast<long double>(capture.SampleRate);
    // A period of 1000 s or more uses 100 s units, with perSample rounded.
    if (periodFs >= 1e18L) {
      tsMult = 100;
      tsExp = 0;
      perSample = static_cast<uint64_t>(periodFs / 1e17L + 0.5L);
    } else {
      // Rounded to whole femtoseconds, at least 1.
      const uint64_t fs = std::max<uint64_t>(1, static_cast<uint64_t>(periodFs + 0.5L));
      uint64_t unitFs = 100000000000000000ull; // 100 s
      tsMult = 100;
      tsExp = 0;
      // Each step divides the unit by ten, moving tsMult through 100, 10, 1 and then to the next
      // unit prefix, so that unitFs = tsMult × 10^(15 − tsExp) fs. It stops once unitFs divides
      // the period. Example: 1 MHz gives fs 1e9 and stops at 1 us with perSample 1; 3 MHz gives fs
      // 333333333, which only 1 fs divides.
      while (unitFs > 1 && (unitFs > fs || fs % unitFs != 0)) {
        unitFs /= 10;
        if (tsMult == 1) {
          tsMult = 100;
          tsExp += 3;
        } else {
          tsMult /= 10;
        }
      }
      perSample = fs / unitFs;
    }
  }
  static const char *const kUnits[] = {"s", "ms", "us", "ns", "ps", "fs"};
  std::string out;
  out.reserve(512 + capture.Samples.size() * 8);
  out += "$version Velk " VELK_VERSION " $end\n$comment\n  ";
  out += kTag;
  if (capture.SampleRate > 0) {
    char rate[40];
    std::snprintf(rate, sizeof rate, "%.17g", capture.SampleRate);
    out += " sample period " + std::to_string(perSample) + " time units; sample rate " + rate +
           " Hz\n$end\n";
  } else {
    out += " external clock, one time unit per sample\n$end\n";
  }
  // tsExp is a multiple of 3 from 0 to 15, so tsExp / 3 indexes kUnits.
  out += "$timescale " + std::to_string(tsMult) + " " + kUnits[tsExp / 3] + " $end\n";
  out += "$scope module velk $end\n";
  std::vector<std::string> ids;
  for (size_t k = 0; k < channels.size(); ++k) {
    const int c = channels[k];
    // Identifiers follow the position in the chosen list, while names follow the channel number.
    ids.push_back(IdOf(static_cast<int>(k)));
    const std::string name =
        c < static_cast<int>(capture.ChannelNames.size()) ? capture.ChannelNames[c] : "";
    out += "$var wire 1 " + ids.back() + " " + WireName(name, c) + " $end\n";
  }
  out += "$upscope $end\n$enddefinitions $end\n";
  // The line of each channel bit and level, ready to append.
  uint32_t mask = 0;
  // Indexed by channel number 0..31 and by level; only the chosen channels' entries are filled.
  std::string lines[32][2];
  for (size_t k = 0; k < channels.size(); ++k) {
    const int c = channels[k];
    // Only changes on chosen channels produce time stamps below.
    mask |= 1u << c;
    lines[c][0] = "0" + ids[k] + "\n";
    lines[c][1] = "1" + ids[k] + "\n";
  }
  char buf[32];
  uint32_t prev = 0;
  const auto &s = capture.Samples;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t changed = (s[i] ^ prev) & mask;
    // A sample whose chosen channels did not change is skipped, so stamps appear only at changes.
    if (i > 0 && changed == 0) continue;
    buf[0] = '#';
    out.append(buf, AppendU64(buf + 1, i * perSample));
    out += '\n';
    // The first sample lists every chosen channel under $dumpvars, giving the start values.
    if (i == 0) {
      out += "$dumpvars\n";
      for (int c : channels)
        out += lines[c][(s[i] >> c) & 1];
      out += "$end\n";
    } else {
      // Visits each changed bit from the lowest up; changed & (changed - 1) clears the bit just
      // handled.
      for (; changed; changed &= changed - 1) {
        const int c = std::countr_zero(changed);
        out += lines[c][(s[i] >> c) & 1];
      }
    }
    prev = s[i];
  }
  // The end of the capture: the time after its last sample.
  buf[0] = '#';
  // A final stamp with no changes, which ImportVcd reads as the end rather than as a sample, so
  // the sample count survives a round trip.
  out.append(buf, AppendU64(buf + 1, s.size() * perSample));
  out += '\n';
  return out;
}
