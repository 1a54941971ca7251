#pragma once
// VLQuestionParser: turns a script line or a question text into an activity: cleans the
// authoring markup, takes the answers marked with braces or cuts the sentence into words
// (abbreviations such as "Mr." kept whole), and draws a shuffled order for puzzles.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vela/common/util/StrUtil.h"

namespace vela {

class VLQuestionParser {
public:
  // The result of parse.
  class Result {
  public:
    bool isOk() const { return m_isOk; }
    // The sentence with every answer in braces.
    const std::string& newSrc() const { return m_newSrc; }
    // Short answers: the answer texts; puzzles: for each piece in sentence order, the
    // 1-based slot of puzzles() it stands at; find-the-word: the pieces of the sentence.
    const Json& answer() const { return m_answer; }
    // Puzzles: the pieces in shuffled order; find-the-word: the words in sentence order.
    const std::vector<std::string>& puzzles() const { return m_puzzles; }

  private:
    friend class VLQuestionParser;
    bool m_isOk = true;
    std::string m_newSrc;
    Json m_answer = Json::array();
    std::vector<std::string> m_puzzles;
  };

  // Line breaks as "\n", backslashes, doubled braces and (when asked) angles and slashes
  // removed, white-space runs as one space, lines trimmed when asked.
  static std::string script2text(std::string_view text, bool stripSlash, bool trimLines = true,
                                 bool stripAngle = true);
  // type is the activity type code ("sa", "pz", "fw", ...).
  static Result parse(std::string_view sentence, std::string_view type, bool allWords);

  // The 71 abbreviations kept whole with their full stop, compared exactly.
  static bool isAbbreviation(const std::string& word);
  // The six full-stop characters.
  static bool isFullStop(char32_t c);

  // The uniform [0, 1) source of the shuffle; tests may set their own.
  static inline std::function<double()> random;

private:
  static Json shuffle(Result& r, const std::vector<std::string>& items);
  static void allWords(Result& r, std::u32string sentence, std::string_view type);
  static void wordPieces(Result& r, std::u32string sentence, std::string_view type);
  // unicode: words are runs of letters and digits of any script (find-the-word), not only ASCII.
  static void segment(std::u32string_view stretch, bool last, bool wrap, bool unicode,
                      std::vector<std::u32string>& pieces, std::vector<std::u32string>& words);
};

}  // namespace vela
