#include "vela/common/encoder/MD5.h"

#include <glib.h>

namespace vela {

std::string MD5::encode(std::string_view text) {
  // The digest covers the text's bytes as stored (UTF-8), embedded NULs included.
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string out(hex ? hex : "");
  g_free(hex);
  return out;
}

}  // namespace vela
