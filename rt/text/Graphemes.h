#pragma once
// Grapheme clusters: the units a reader sees as one character (a letter with its marks, an
// emoji with its modifiers and joiners, a Hangul syllable), by the Unicode rules of the text
// engine.
#include <string>
#include <vector>

namespace rt::graphemes {

// Code point positions where a cluster starts, in order, with the text's length last
// ({0} for an empty text). Cutting a text at any of them keeps every cluster whole.
std::vector<int> boundaries(const std::string& utf8);

}  // namespace rt::graphemes
