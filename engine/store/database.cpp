#include "engine/store/database.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/log.h"

namespace tarvok::engine {

namespace fs = std::filesystem;

bool DatabaseError::unusableFile() const {
  switch (code_ & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
    case SQLITE_ERROR:  // our fixed statements do not fit the file's tables
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT:
    case SQLITE_AUTH:  // the defensive settings refused something the file asks for
      return true;
    default:
      return false;
  }
}

void check(sqlite3* db, int rc, std::string_view what) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  const int code = db ? sqlite3_extended_errcode(db) : rc;
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw DatabaseError(code, fmt::format("{}: {}", what, msg));
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  sqlite3_stmt* raw = nullptr;
  const int rc =
      sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  stmt_.reset(raw);
  check(db, rc, "preparing a statement");
}

Statement& Statement::bind(int index, std::int64_t value) {
  check(db_, sqlite3_bind_int64(stmt_.get(), index, value), "binding a value");
  return *this;
}
Statement& Statement::bind(int index, double value) {
  check(db_, sqlite3_bind_double(stmt_.get(), index, value), "binding a value");
  return *this;
}
Statement& Statement::bind(int index, std::string_view text) {
  check(db_, sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
        "binding a value");
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const int code = sqlite3_extended_errcode(db_);
  const std::string msg = sqlite3_errmsg(db_);
  sqlite3_reset(stmt_.get());
  throw DatabaseError(code, msg);
}

void Statement::run() {
  try {
    while (step()) {
    }
  } catch (...) {
    sqlite3_clear_bindings(stmt_.get());
    throw;
  }
  reset();
}

void Statement::reset() {
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
}

std::string Statement::text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column))) : std::string();
}

void Database::exec(std::string_view sql) {
  Statement s(db_.get(), sql);
  s.run();
}

std::string Database::pragma(std::string_view sql) {
  Statement s(db_.get(), sql);
  std::string out = s.step() ? s.text(0) : std::string();
  s.reset();
  return out;
}

namespace {
std::function<void()>& writtenListener() {
  static std::function<void()> listener;
  return listener;
}
}  // namespace

void setDataWrittenListener(std::function<void()> listener) { writtenListener() = std::move(listener); }

void dataWritten() {
  if (const auto& listener = writtenListener()) listener();
}

std::unique_ptr<Database> Database::connect(const fs::path& file) {
  auto d = std::unique_ptr<Database>(new Database());
  d->file_ = file;
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  d->db_.reset(raw);  // closed even when opening failed
  check(raw, rc, "opening");
  sqlite3* db = raw;
  sqlite3_extended_result_codes(db, 1);
  // A player's data folder is outside our control: refuse what a crafted file could make SQLite do.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1'000'000);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 100'000);
  sqlite3_limit(db, SQLITE_LIMIT_COLUMN, 100);
  sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 10);
  sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 3);
  sqlite3_limit(db, SQLITE_LIMIT_VDBE_OP, 25'000);
  sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, 8);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50);
  sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, 10);
  sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 10);
  sqlite3_busy_timeout(db, 250);
  d->exec("PRAGMA cell_size_check=ON");
  d->exec("PRAGMA mmap_size=0");
  if (d->pragma("PRAGMA journal_mode=WAL") != "wal")
    throw DatabaseError(SQLITE_CANTOPEN, "the file does not take a write-ahead log");
  d->exec("PRAGMA synchronous=FULL");
  if (std::string verdict = d->pragma("PRAGMA quick_check"); verdict != "ok") {
    // The verdict lists every fault on its own line; the log gets one line.
    std::replace(verdict.begin(), verdict.end(), '\n', ' ');
    if (verdict.size() > 160) verdict = verdict.substr(0, 160) + "...";
    throw DatabaseError(SQLITE_CORRUPT, "quick_check: " + verdict);
  }
  return d;
}

namespace {

std::string timeStamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Renames the file and its journal files under a name not yet taken. The new main file's path.
std::optional<fs::path> moveAside(const fs::path& file) {
  const std::string stamp = timeStamp();
  fs::path target;
  for (int n = 1;; ++n) {
    target = file;
    target += ".broken-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
    std::error_code ec;
    if (!fs::exists(target, ec) && !fs::exists(fs::path(target.string() + "-wal"), ec)) break;
    if (n > 1000) return std::nullopt;
  }
  std::error_code ec;
  fs::rename(file, target, ec);
  if (ec) return std::nullopt;
  for (const char* suffix : {"-wal", "-shm"}) {
    const fs::path side = fs::path(file.string() + suffix);
    if (fs::exists(side, ec)) fs::rename(side, fs::path(target.string() + suffix), ec);
  }
  return target;
}

}  // namespace

std::unique_ptr<Database> Database::open(const fs::path& file, const Setup& setup, std::string_view tag) {
  std::optional<fs::path> moved;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      auto d = connect(file);
      setup(*d);
      d->movedAside_ = moved;
      return d;
    } catch (const DatabaseError& e) {
      if (attempt == 0 && e.unusableFile()) {
        // Closed by now (the unique_ptr went out of scope), so the file can be renamed.
        moved = moveAside(file);
        if (moved) {
          logWarning(tag, "{} is not readable ({}); moved it aside as {} and started a fresh one", file.string(),
                     e.what(), moved->filename().string());
          continue;
        }
        logError(tag, "{} is not readable ({}) and cannot be moved aside; keeping everything in memory", file.string(),
                 e.what());
        return nullptr;
      }
      logError(tag, "cannot use {} ({}); keeping everything in memory for this run", file.string(), e.what());
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace tarvok::engine
