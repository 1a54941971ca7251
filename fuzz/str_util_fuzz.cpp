// The text helpers of vela/common/util: number and colour reads, URI encodings, file
// extensions, and XMLUtil's document read and lookups.
#include "fuzz/FuzzTarget.h"
#include "vela/common/util/StrUtil.h"
#include "vela/common/util/XMLUtil.h"

// Results are dropped, so a run fails only by a crash or a sanitizer report. The size alone drives
// toStringLen: 3 bytes give -5 and 3, 30 bytes give 22 and 6.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s = parlo::fuzz::text(data, size);
  using vela::StrUtil;
  // Feeding the parsed number on lets toInt32 and numberToString meet whatever toNumber can
  // return.
  const double n = StrUtil::toNumber(s);
  (void)StrUtil::toInt32(n);
  (void)StrUtil::numberToString(n);
  (void)StrUtil::nteInt(s, -1);
  (void)StrUtil::nteFloat(s, 0);
  (void)StrUtil::nteBool(s, false);
  (void)StrUtil::nteArray(s);
  (void)StrUtil::isNumber(s);
  (void)StrUtil::trim(s);
  (void)StrUtil::getColor(s);
  (void)StrUtil::myEncodeURI(s);
  (void)StrUtil::getFileExt(s);
  (void)StrUtil::getUnicUrl(s);
  (void)StrUtil::encodeURI(s);
  (void)StrUtil::toStringLen(static_cast<long long>(size) - 8, static_cast<int>(size % 24));
  (void)vela::XMLUtil::encode(s);
  // Text that gives no document skips the lookups.
  if (auto doc = vela::XMLUtil::toXML(s)) {
    const pugi::xml_node root = doc->document_element();
    (void)vela::XMLUtil::getNodeName(root);
    (void)vela::XMLUtil::getXMLByID(root, "a");
    (void)vela::XMLUtil::findXMLByNodeName(root, "page");
    // The nte readers are called again here with attribute objects instead of the whole text.
    for (const auto& attr : root.attributes()) {
      (void)StrUtil::nteInt(attr, 0);
      (void)StrUtil::nteFloat(attr, 0);
      (void)StrUtil::nteArray(attr);
    }
  }
  return 0;
}
