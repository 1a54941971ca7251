#pragma once
// SectionPoint: one marked section of a media (start and end in media milliseconds), and the
// class-wide operations on section lists: read from the "activity_point" JSON text, copy,
// write back as pairs.
#include <memory>
#include <string>
#include <vector>

namespace vela {

class SectionPoint;
using SectionPointPtr = std::shared_ptr<SectionPoint>;
using SectionList = std::vector<SectionPointPtr>;

class SectionPoint {
public:
  SectionPoint(double start, double end) : m_start(start), m_end(end) {}
  virtual ~SectionPoint() = default;
  double start() const { return m_start; }
  double end() const { return m_end; }
  // Drops what the section holds beyond its times (a seek-bar marker); the list drops it after.
  virtual void release() {}

  // Empties the list (releasing each section), then appends the pairs of the text: arrays of
  // exactly two numbers with start >= 0 and end > start, in order; anything else is skipped.
  static void parse(const std::string& text, SectionList* list);
  // Empties the target and fills it with new sections of the source's times.
  static void copy(SectionList* target, const SectionList* source);
  // The list as [start, end] pairs; nothing (nullopt-like empty result, `ok` false) for no list.
  static std::vector<std::vector<double>> toArray(const SectionList* list, bool* ok = nullptr);
  static void clearList(SectionList& list);

private:
  double m_start;
  double m_end;
};

}  // namespace vela
