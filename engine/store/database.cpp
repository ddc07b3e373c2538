/*
 * Opens the SQLite files the engine keeps its data in and wraps the statements run on them. SQLite
 * failures become DatabaseError, and its unusableFile() steers Database::open(): a file judged
 * unusable is renamed and replaced by a fresh one, while one that merely cannot be written is
 * opened read-only. connect() configures and checks a connection before the caller's setup sees
 * it. A null result from open() tells the caller to work in memory.
 */
#include "engine/store/database.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "platform/log.h"
#include "platform/parse.h"

namespace tarvok::engine {

namespace fs = std::filesystem;

// The mask cuts an extended code down to its primary one: SQLITE_CORRUPT_VTAB is 267, and 267 &
// 0xff is 11, SQLITE_CORRUPT. Codes such as SQLITE_BUSY or SQLITE_FULL give false, so a file that
// is only locked or on a full disk is not moved aside.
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

// With no tail pointer passed, only the first statement in `sql` is compiled; callers give one
// statement per call.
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
  // SQLITE_TRANSIENT has SQLite copy the text at once, so the view need not outlive this call.
  check(db_, sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
        "binding a value");
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Code and message are copied before the reset, as later calls on the connection may overwrite
  // them.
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
    // step() has already reset the statement when it throws, but a reset keeps the bindings, so
    // they are cleared here.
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
  // The text is fetched before its size, because sqlite3_column_bytes() then counts the UTF-8 form
  // just produced. NULL becomes an empty string.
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

// An SQLite URI naming the file, for the parameters that only a URI can give.
std::string uriOf(const fs::path& file, std::string_view parameters) {
  std::string uri = "file:";
  for (const char c : fs::absolute(file).string()) {
    const auto u = static_cast<unsigned char>(c);
    // Escaping '?' and '#' keeps a file name from starting the parameters early: "/a?b" becomes
    // "file:/a%3Fb?". The unsigned copy matters for UTF-8 bytes, which could be negative as plain
    // char and pass for control characters.
    if (u <= 0x20 || u >= 0x7F || c == '%' || c == '?' || c == '#')
      uri += fmt::format("%{:02X}", u);
    else
      uri += c;
  }
  return uri + "?" + std::string(parameters);
}
}  // namespace

void setDataWrittenListener(std::function<void()> listener) { writtenListener() = std::move(listener); }

void dataWritten() {
  if (const auto& listener = writtenListener()) listener();
}

std::unique_ptr<Database> Database::connect(const fs::path& file, Access access) {
  const bool readOnly = access != Access::ReadWrite;
  auto d = std::unique_ptr<Database>(new Database());
  d->file_ = file;
  d->readOnly_ = readOnly;
  // A FIFO or a device in its place would block SQLite or feed it endless bytes; it is left alone.
  std::error_code ec;
  // symlink_status() does not follow links, so a symbolic link is refused here too. A missing file
  // passes, since opening may create it, and a failed lookup is left for SQLite to report.
  const auto type = fs::symlink_status(file, ec).type();
  if (type != fs::file_type::not_found && type != fs::file_type::regular && type != fs::file_type::none)
    throw DatabaseError(SQLITE_CANTOPEN, "not a regular file");
  sqlite3* raw = nullptr;
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_URI;
  // Immutable: no locks and no shared-memory file, which a read-only folder cannot hold.
  const std::string name = access == Access::Immutable ? uriOf(file, "immutable=1") : uriOf(file, "");
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  d->db_.reset(raw);  // closed even when opening failed
  check(raw, rc, "opening");
  // SQLite opens a write-protected file read-only without a word.
  if (!readOnly && sqlite3_db_readonly(raw, "main") == 1) throw DatabaseError(SQLITE_READONLY, "the file is read-only");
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
  // These limits bind the engine's own statements as well: one with more than 10 parameters or 100
  // columns fails. A value over a million bytes gives SQLITE_TOOBIG, which readRows() counts as a
  // skipped row.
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
  // A lock held by another connection is waited for up to 250 ms before SQLITE_BUSY comes back.
  sqlite3_busy_timeout(db, 250);
  d->exec("PRAGMA cell_size_check=ON");
  d->exec("PRAGMA mmap_size=0");
  if (!readOnly) {
    if (d->pragma("PRAGMA journal_mode=WAL") != "wal")
      throw DatabaseError(SQLITE_CANTOPEN, "the file does not take a write-ahead log");
    d->exec("PRAGMA synchronous=FULL");
  }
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
    // Names are tried as ".broken-<stamp>", then "-2", "-3" and so on. A leftover "-wal" also
    // rules a name out, or SQLite would pair that log with the wrong file.
    target += ".broken-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
    std::error_code ec;
    if (!fs::exists(target, ec) && !fs::exists(fs::path(target.string() + "-wal"), ec)) break;
    if (n > 1000) return std::nullopt;
  }
  std::error_code ec;
  // The main file goes first: if that fails, nothing has moved. The log follows under the matching
  // name because it can hold commits not yet in the main file.
  fs::rename(file, target, ec);
  if (ec) return std::nullopt;
  for (const char* suffix : {"-wal", "-shm"}) {
    const fs::path side = fs::path(file.string() + suffix);
    if (fs::exists(side, ec)) fs::rename(side, fs::path(target.string() + suffix), ec);
  }
  return target;
}

}  // namespace

void Database::requireOnlyTables(std::initializer_list<std::string_view> tables) {
  auto ours = [&](const std::string& name) {
    for (std::string_view t : tables) {
      if (name == t) return true;
    }
    return false;
  };
  Statement schema(db_.get(), "SELECT type, name, tbl_name FROM sqlite_schema");
  while (schema.step()) {
    const std::string type = schema.text(0), name = schema.text(1), table = schema.text(2);
    // A table must be listed by name, an index only has to belong to a listed table, which admits
    // the ones SQLite creates for a TEXT PRIMARY KEY. Views and triggers are refused; a listed
    // table that is absent is not an error.
    if (type == "table" ? ours(name) : type == "index" && ours(table)) continue;
    throw DatabaseError(SQLITE_FORMAT, fmt::format("it holds a {} \"{}\" that is not ours", type, printable(name, 40)));
  }
}

// Row ids are collected first and each row is then read by itself, so an oversized row costs only
// itself. NOT INDEXED makes the scan use the table, not an index that may disagree with it.
// `table` and `columns` go into the SQL unescaped and must come from code, not from data.
int Database::readRows(std::string_view table, std::string_view columns, const std::function<void(Statement&)>& row) {
  std::vector<std::int64_t> ids;
  Statement all(db_.get(), fmt::format("SELECT rowid FROM {} NOT INDEXED", table));
  while (all.step()) ids.push_back(all.int64(0));
  Statement one(db_.get(), fmt::format("SELECT {} FROM {} WHERE rowid = ?1", columns, table));
  int skipped = 0;
  for (const std::int64_t id : ids) {
    one.bind(1, id);
    try {
      if (one.step()) row(one);
    } catch (const DatabaseError& e) {
      if ((e.code() & 0xff) != SQLITE_TOOBIG) throw;
      ++skipped;
    }
    // The statement must be reset before the next id can be bound.
    one.reset();
  }
  return skipped;
}

// `setup` can run several times in one call, each time on a new connection and possibly a
// read-only one, so it must start afresh whenever it is called.
std::unique_ptr<Database> Database::open(const fs::path& file, const Setup& setup, std::string_view tag) {
  std::optional<fs::path> moved;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string unusable;
    try {
      auto d = connect(file, Access::ReadWrite);
      setup(*d);
      d->movedAside_ = moved;
      return d;
    } catch (const DatabaseError& e) {
      if (e.unusableFile()) {
        unusable = e.what();
      } else {
        // Cannot write it: read what it holds, and keep changes in memory.
        try {
          // A file of ours in a read-only folder has no room for its shared-memory file; as
          // nothing can change it there, it is read as it stands (unless a log holds more).
          std::error_code ec;
          // An immutable connection ignores the log, so with a "-wal" present it would miss
          // commits; the error is passed on instead.
          const bool logged = fs::exists(file.string() + "-wal", ec);
          std::unique_ptr<Database> d;
          try {
            d = connect(file, Access::ReadOnly);
            setup(*d);
          } catch (const DatabaseError& r) {
            if (r.unusableFile() || logged) throw;
            d = connect(file, Access::Immutable);
            setup(*d);
          }
          logError(tag, "cannot write {} ({}); using what it holds and keeping changes in memory for this run",
                   file.string(), e.what());
          d->movedAside_ = moved;
          return d;
        } catch (const DatabaseError& r) {
          if (!r.unusableFile()) {
            logError(tag, "cannot use {} ({}); keeping everything in memory for this run", file.string(), e.what());
            return nullptr;
          }
          unusable = r.what();
        }
      }
    }
    // Only the first attempt may move the file. If the fresh one is unusable as well, another
    // rename would not help, and the caller gets null.
    if (attempt == 0) {
      // Closed by now (the unique_ptr went out of scope), so the file can be renamed.
      moved = moveAside(file);
      if (moved) {
        logWarning(tag, "{} is not readable ({}); moved it aside as {} and started a fresh one", file.string(),
                   unusable, moved->filename().string());
        continue;
      }
    }
    logError(tag, "{} is not readable ({}) and cannot be moved aside; keeping everything in memory", file.string(),
             unusable);
    return nullptr;
  }
  return nullptr;
}

}  // namespace tarvok::engine
