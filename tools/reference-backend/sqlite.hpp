#pragma once
// The backend's SQLite layer is the program's own (shared/sqlite): every value reaches SQL through a bound
// parameter of a prepared statement. The backend's database is made at its first start, wherever its data
// directory leads.
#include <filesystem>

#include "shared/sqlite/sqlite.hpp"

namespace refbackend::sql {

using tarnwick::sql::Error;
using tarnwick::sql::Statement;

class Database : public tarnwick::sql::Database {
public:
    explicit Database(const std::filesystem::path& file)
        : tarnwick::sql::Database(file, {.create = true, .follow_symlinks = true}) {}
};

}  // namespace refbackend::sql
