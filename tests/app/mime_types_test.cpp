/*
 * Checks that the content type follows from a path's extension, with application/octet-stream for
 * whatever is not recognised.
 */
#include "app/mime_types.h"

#include <gtest/gtest.h>

namespace tessera {
namespace {

TEST(MimeTypesTest, ThePageFilesGetTheirExactTypes) {
  // The last extension decides, in either case: index.js.map is JSON and chunk.MJS is JavaScript.
  // A dot that begins the file name or sits in a folder name starts no extension.
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/index-D7lZ4moA.js", "text/javascript; charset=utf-8"},
      {"assets/chunk.MJS", "text/javascript; charset=utf-8"},
      {"assets/index-Dj0rsVVU.css", "text/css; charset=utf-8"},
      {"assets/icon-Bi7nPz9k.svg", "image/svg+xml"},
      {"manifest.json", "application/json"},
      {"assets/index.js.map", "application/json"},
      {"padlock.png", "image/png"},
      {"fonts/a.woff2", "font/woff2"},
      {"README", "application/octet-stream"},
      {".hidden", "application/octet-stream"},
      {"assets.v2/noextension", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(content_type_for(path), type);
  }
}

}  // namespace
}  // namespace tessera
