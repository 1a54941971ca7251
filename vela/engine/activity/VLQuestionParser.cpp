/*
 * Turns authored text into a cleaned sentence, an answer list and puzzle pieces. parse first runs
 * script2text, then either collects the brace-marked answers or hands the sentence to allWords,
 * which passes "pz" and "fw" on to wordPieces. These steps fill one Result; shuffle writes its
 * puzzles and returns the order that becomes the answer. Text is UTF-32 between toU32 and u8, so
 * an index counts code points, not bytes.
 */
#include "vela/engine/activity/VLQuestionParser.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <deque>
#include <set>
#include <unordered_map>

#include "vela/engine/activity/VLUtil.h"

namespace vela {

namespace {

// Old braces go before the sentence is cut, so that the braces in the new source are just those
// put around words here.
std::u32string withoutBraces(std::u32string s) {
  std::erase_if(s, [](char32_t c) { return c == U'{' || c == U'}'; });
  return s;
}

// "<", optional blanks, "br" in any case, optional blanks, an optional "/", optional blanks, ">".
std::size_t lineBreakTag(std::u32string_view s, std::size_t i) {
  // Returns the length of the tag, or 0 if none starts at i, which must be inside s. "< BR / >"
  // gives 8; "<break>" gives 0, as only blanks and one slash may follow the "br".
  if (s[i] != U'<') return 0;
  std::size_t j = i + 1;
  auto blanks = [&] { while (j < s.size() && VLUtil::isSpace(s[j])) ++j; };
  blanks();
  // Setting bit 0x20 folds ASCII upper case to lower: "B" is 0x42 and becomes 0x62, "b".
  if (j + 1 >= s.size() || (s[j] | 0x20) != U'b' || (s[j + 1] | 0x20) != U'r') return 0;
  j += 2;
  blanks();
  if (j < s.size() && s[j] == U'/') ++j;
  blanks();
  if (j >= s.size() || s[j] != U'>') return 0;
  return j + 1 - i;
}

double drawUniform() {
  if (VLQuestionParser::random) {
    const double r = VLQuestionParser::random();
    // A value outside [0, 1), NaN included, counts as 0, so a custom source cannot push the
    // shuffle's index out of range.
    return r >= 0 && r < 1 ? r : 0;
  }
  static std::mt19937 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

std::string u8(std::u32string_view s) { return VLUtil::toU8(s); }

}  // namespace

bool VLQuestionParser::isFullStop(char32_t c) {
  return c == 0x002E || c == 0x06D4 || c == 0x3002 || c == 0xFE52 || c == 0xFF0E || c == 0xFF61;
}

bool VLQuestionParser::isAbbreviation(const std::string& word) {
  static const std::set<std::string> list = {
      "A.D.", "alt.", "A.M.", "a.m.", "at.",  "Aug.", "Ave.", "B.A.", "B.C.", "b.p.", "B.S.", "co.",
      "Co.",  "Col.", "Corp.", "Cpl.", "D.C.", "Dec.", "Dept.", "div.", "Dr.", "ed.",  "est.", "Feb.",
      "fl.",  "gal.", "Gen.", "Gov.", "Hon.", "i.e.", "in.",  "inc.", "Inc.", "Jan.", "Jr.",  "lat.",
      "Lib.", "Lt.",  "Ltd.", "M.D.", "Mr.",  "Mrs.", "Ms.",  "mt.",  "Mt.",  "mts.", "Mus.", "no.",
      "No.",  "Nov.", "Oct.", "Op.",  "pl.",  "P.M.", "p.m.", "pop.", "pt.",  "pub.", "Rd.",  "Rev.",
      "rev.", "Rm.",  "R.N.", "Ser.", "Sgt.", "Sr.",  "St.",  "U.S.", "vol.", "vs.",  "wt."};
  return list.count(word) > 0;
}

std::string VLQuestionParser::script2text(std::string_view text, bool stripSlash, bool trimLines, bool stripAngle) {
  if (text.empty()) return {};
  const std::u32string s = VLUtil::toU32(text);
  std::vector<std::u32string> lines(1);
  for (std::size_t i = 0; i < s.size();) {
    // Breaks must be found before the angles are stripped below, or "<br>" would leave "br" in the
    // text.
    if (const std::size_t n = lineBreakTag(s, i)) {
      lines.emplace_back();
      i += n;
      continue;
    }
    lines.back() += s[i++];
  }
  std::string out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::u32string line = std::move(lines[k]);
    // Backslashes go before the brace runs are treated, so braces parted by one, as in "{\{", are
    // neighbours by then.
    std::erase_if(line, [&](char32_t c) {
      return c == U'\\' || (stripAngle && (c == U'<' || c == U'>')) || (stripSlash && c == U'/');
    });
    VLUtil::removeRuns(line, U'{');
    VLUtil::removeRuns(line, U'}');
    std::string t = u8(VLUtil::collapseSpaces(line));
    if (trimLines) t = StrUtil::trim(t);
    // Added between lines after the spaces are collapsed, so the break is not folded into a space.
    // "a<br>" gives "a" and a line feed, as the empty last line counts.
    if (k) out += '\n';
    out += t;
  }
  return out;
}

// Returns, for each item, the 1-based slot where it landed. For A, B, C with draws 0, 0.5 and 0: B
// takes slot 1, C slot 2, A slot 3, so puzzles is B, C, A and the result is 3, 1, 2.
Json VLQuestionParser::shuffle(Result& r, const std::vector<std::string>& items) {
  r.m_puzzles.clear();
  Json order = Json::array();
  if (items.empty()) return order;
  if (items.size() == 1) {
    r.m_puzzles = items;
    order.push_back(1);
    return order;
  }
  // Positions not yet placed, per text, first first; the list still to place shrinks by
  // moving its last entry into the drawn one (the draws stay uniform), so long texts
  // shuffle in linear time.
  std::unordered_map<std::string, std::deque<std::size_t>> unplaced;
  for (std::size_t i = 0; i < items.size(); ++i) unplaced[items[i]].push_back(i);
  std::vector<std::size_t> slots(items.size(), 0);
  std::vector<std::size_t> remaining(items.size());
  for (std::size_t i = 0; i < remaining.size(); ++i) remaining[i] = i;
  for (std::size_t slot = 1; !remaining.empty(); ++slot) {
    // The first draw skips the first item, so the puzzle does not open with that entry; two items
    // therefore come out swapped.
    const std::size_t lo = slot == 1 ? 1 : 0;
    const std::size_t span = remaining.size() - lo;
    std::size_t idx = lo + static_cast<std::size_t>(std::floor(drawUniform() * static_cast<double>(span)));
    // Guards against the product rounding up to span.
    idx = std::min(idx, remaining.size() - 1);
    const std::string& drawn = items[remaining[idx]];
    r.m_puzzles.push_back(drawn);
    auto& positions = unplaced[drawn];
    // Equal texts are interchangeable: the earliest position still open takes the slot. If the
    // last of "the", "cat", "the" is drawn first, slot 1 goes to the first "the".
    slots[positions.front()] = slot;
    positions.pop_front();
    remaining[idx] = remaining.back();
    remaining.pop_back();
  }
  for (std::size_t s : slots) order.push_back(s);
  return order;
}

VLQuestionParser::Result VLQuestionParser::parse(std::string_view sentence, std::string_view type, bool allWordsFlag) {
  Result r;
  // Lines keep their edge blanks for "fw", whose answer is the sentence piece by piece.
  const std::u32string clean = VLUtil::toU32(script2text(sentence, false, type != "fw", true));
  if (allWordsFlag) {
    allWords(r, clean, type);
    return r;
  }
  r.m_newSrc = u8(clean);
  std::vector<std::string> marked;
  // The nearest "}" and line feed ahead are found once and moved on only when passed.
  std::size_t nl = clean.find(U'\n'), close = clean.find(U'}');
  for (std::size_t i = 0; i < clean.size(); ++i) {
    if (clean[i] != U'{') continue;
    if (close != std::u32string::npos && close <= i) close = clean.find(U'}', i + 1);
    // With no "}" ahead, no later "{" can be closed either.
    if (close == std::u32string::npos) break;
    if (nl != std::u32string::npos && nl < i) nl = clean.find(U'\n', i);
    // A mark must close on its own line: in "{a", line feed, "{b}" the first brace is passed over
    // and "b" is the one answer.
    if (nl != std::u32string::npos && nl < close) continue;
    marked.push_back(u8(clean.substr(i + 1, close - i - 1)));
    // Resumes behind the mark, so a "{" inside it is part of its text and opens no mark of its
    // own.
    i = close;
  }
  if (marked.empty()) {
    allWords(r, clean, type);
  } else if (type == "sa") {
    for (auto& m : marked) r.m_answer.push_back(m);
  } else if (marked.size() < 2) {
    allWords(r, clean, type);
  } else {
    r.m_answer = shuffle(r, marked);
  }
  return r;
}

void VLQuestionParser::allWords(Result& r, std::u32string sentence, std::string_view type) {
  if (type == "pz" || type == "fw") {
    wordPieces(r, std::move(sentence), type);
    return;
  }
  const std::u32string s = withoutBraces(std::move(sentence));
  std::u32string marked;
  std::vector<std::string> words;
  std::size_t at = 0;
  for (auto [b, e] = VLUtil::findWord(s, 0); b != std::u32string::npos; std::tie(b, e) = VLUtil::findWord(s, e)) {
    marked.append(s, at, b - at);
    marked += U'{';
    marked.append(s, b, e - b);
    marked += U'}';
    words.push_back(u8(s.substr(b, e - b)));
    at = e;
  }
  if (words.empty()) {
    // Drops the source that parse may have set, so a failed result carries no text.
    r = Result();
    r.m_isOk = false;
    return;
  }
  marked.append(s, at);
  r.m_newSrc = u8(marked);
  r.m_puzzles.clear();
  if (type == "sa") {
    r.m_answer = Json::array();
    for (auto& w : words) r.m_answer.push_back(w);
  } else {
    r.m_answer = shuffle(r, words);
  }
}

// Cuts one stretch without blanks into the text before its first word, the word, and the rest as
// one plain piece: "(red)" gives "(", "red", ")". Joined without the added braces, the pieces give
// back the stretch, which wordPieces relies on to rebuild the sentence.
void VLQuestionParser::segment(std::u32string_view stretch, bool last, bool wrap, bool unicode,
                               std::vector<std::u32string>& pieces, std::vector<std::u32string>& words) {
  const auto [b, e] = VLUtil::findWord(stretch, 0, unicode);
  if (b == std::u32string::npos) {
    pieces.emplace_back(stretch);
    return;
  }
  auto wordPiece = [&](std::u32string w) {
    // The bare word is copied first because the next line may move it away.
    words.push_back(w);
    pieces.push_back(wrap ? U"{" + w + U"}" : std::move(w));
  };
  if (b > 0) pieces.emplace_back(stretch.substr(0, b));
  const std::u32string word(stretch.substr(b, e - b));
  if (e == stretch.size()) {
    wordPiece(word);
    return;
  }
  const std::u32string rest(stretch.substr(e));
  // A stop after the stretch's opening word may belong to an abbreviation: "Mr.," gives "Mr." and
  // ",", while "end." gives "end" and ".". In the last stretch the stop is taken as the end of the
  // sentence and always split off.
  if (!last && b == 0 && isFullStop(rest[0]) && (rest.size() == 1 || (rest.size() == 2 && rest[1] == U','))) {
    // The list is spelled with an ASCII stop, so that is what gets looked up; the piece keeps the
    // stop found in the text.
    const bool abbreviation = isAbbreviation(u8(word) + ".");
    if (abbreviation) {
      wordPiece(word + rest[0]);
      if (rest.size() == 2) pieces.emplace_back(U",");
    } else {
      wordPiece(word);
      pieces.push_back(rest);
    }
    return;
  }
  wordPiece(word);
  pieces.push_back(rest);
}

void VLQuestionParser::wordPieces(Result& r, std::u32string sentence, std::string_view type) {
  const bool puzzle = type == "pz";
  // Find-the-word taps words of any script; a Hangul text would otherwise have no word links.
  const bool unicode = type == "fw";
  std::u32string s = withoutBraces(std::move(sentence));
  if (puzzle) s = VLUtil::toU32(StrUtil::trim(u8(s)));
  std::vector<std::u32string> pieces, words;
  const bool hasSpace = std::any_of(s.begin(), s.end(), [](char32_t c) { return VLUtil::isSpace(c); });
  // A puzzle without blanks stays one piece, punctuation included: "Hello!" becomes "{Hello!}" and
  // its order is just 1.
  if (!hasSpace && puzzle) {
    words.push_back(s);
    pieces.push_back(U"{" + s + U"}");
  } else if (!hasSpace) {
    segment(s, false, false, unicode, pieces, words);
  } else {
    std::size_t b = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (!VLUtil::isSpace(s[i])) continue;
      if (i > b) segment(std::u32string_view(s).substr(b, i - b), false, puzzle, unicode, pieces, words);
      // Each blank is a piece of its own, so joining the pieces keeps the spacing.
      pieces.emplace_back(1, s[i]);
      b = i + 1;
    }
    if (b < s.size()) segment(std::u32string_view(s).substr(b), true, puzzle, unicode, pieces, words);
  }
  std::vector<std::string> wordTexts;
  for (auto& w : words) wordTexts.push_back(u8(w));
  if (puzzle) {
    std::u32string joined;
    for (auto& p : pieces) joined += p;
    r.m_newSrc = u8(joined);
    r.m_answer = shuffle(r, wordTexts);
  } else {
    r.m_answer = Json::array();
    for (auto& p : pieces) r.m_answer.push_back(u8(p));
    r.m_puzzles = wordTexts;
  }
}

}  // namespace vela
