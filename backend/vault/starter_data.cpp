/*
 * Builds a new vault's first contents, one group with four columns and one sample row, and the
 * default settings, all from fixed values.
 */
#include "vault/starter_data.h"

namespace tessera {

std::vector<Group> starter_groups() {
  Group group;
  group.id = "default-group";
  group.name = "メイン";
  group.columns = {
      {"col-service", "サービス名", false},
      {"col-user", "ユーザー名 / ID", false},
      {"col-password", "パスワード", true},
      {"col-note", "備考", false},
  };
  Row sample;
  sample.id = "row-sample";
  // Cells refer to columns by id, so these must match the ids above.
  sample.cells = {
      {"col-service", "Tessera Sample"},
      {"col-user", "sample.user@example.com"},
      {"col-password", "Sample#Pass2024"},
      {"col-note", "セルクリックでコピーできます"},
  };
  group.rows = {std::move(sample)};
  return {std::move(group)};
}

AppSettings default_settings() { return {"system", "ja", true, 5}; }

}  // namespace tessera
