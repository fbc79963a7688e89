// Zip archives made and read by the tests themselves with libzip, so the
// session files under test do not come from the code under test.
#pragma once

#include <zip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// An archive of (name, content) entries, deflated.
inline std::vector<uint8_t>
MakeZip(const std::vector<std::pair<std::string, std::string>> &entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(buffer);
  zip_t *z = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
  for (const auto &[name, content] : entries) {
    zip_source_t *s = zip_source_buffer(z, content.data(), content.size(), 0);
    zip_file_add(z, name.c_str(), s, 0);
  }
  zip_close(z);
  zip_stat_t st;
  zip_source_stat(buffer, &st);
  zip_source_open(buffer);
  std::vector<uint8_t> out(st.size);
  zip_source_read(buffer, out.data(), st.size);
  zip_source_close(buffer);
  zip_source_free(buffer);
  return out;
}

// Every entry of an archive by name.
inline std::vector<std::pair<std::string, std::string>> ReadZip(const std::vector<uint8_t> &bytes) {
  std::vector<std::pair<std::string, std::string>> out;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t *src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t *z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string content(st.size, '\0');
    zip_file_t *f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, content.data(), st.size);
    zip_fclose(f);
    out.emplace_back(st.name, content);
  }
  zip_discard(z);
  return out;
}
