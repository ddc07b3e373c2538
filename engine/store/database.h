#pragma once
// SQLite through the C API: one RAII handle per connection and per prepared statement, and the
// opening rule shared by the settings store and the leaderboards (docs/saves.md): a file that is
// not a sound database of ours is moved aside and a fresh one is made, with one log line.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvok::engine {

class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  // The SQLite result code (extended when known).
  int code() const { return code_; }
  // The file is not a database we can use (as opposed to busy, locked or out of space).
  bool unusableFile() const;

 private:
  int code_;
};

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);  // throws DatabaseError

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);
  // One step: true when a row is ready, false when done. Throws DatabaseError.
  bool step();
  // Runs to the end and resets the statement with its bindings cleared.
  void run();
  void reset();

  int columnType(int column) const { return sqlite3_column_type(stmt_.get(), column); }
  std::int64_t int64(int column) const { return sqlite3_column_int64(stmt_.get(), column); }
  double real(int column) const { return sqlite3_column_double(stmt_.get(), column); }
  std::string text(int column) const;

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> stmt_;
};

class Database {
 public:
  // Called on a freshly opened file: create the tables, prepare statements, read what is needed.
  // Throwing DatabaseError with unusableFile() marks the file as not ours.
  using Setup = std::function<void(Database&)>;

  // Opens (or creates) the file with WAL journaling, synchronous=FULL and SQLite's defensive
  // settings, and checks it with quick_check. A file that is corrupt or not ours is moved aside
  // ("<name>.broken-<time>") and a fresh one is set up. A file that can be read but not written
  // (read-only, in a read-only folder, locked by another process) is opened read-only, so setup
  // reads what it holds: then readOnly() is true and the caller keeps its changes in memory. Null
  // when nothing can be read (one line logged): the caller starts from its defaults, in memory.
  static std::unique_ptr<Database> open(const std::filesystem::path& file, const Setup& setup, std::string_view tag);

  bool readOnly() const { return readOnly_; }
  // Refuses (as not ours) a file with tables other than these, or other things in its schema
  // than their indexes.
  void requireOnlyTables(std::initializer_list<std::string_view> tables);
  // Runs "SELECT columns FROM table" one row at a time and calls row for each; a row with a value
  // past the length limit (1 MB) is skipped instead of failing the whole read. The skipped rows.
  int readRows(std::string_view table, std::string_view columns, const std::function<void(Statement&)>& row);

  sqlite3* handle() const { return db_.get(); }
  const std::filesystem::path& file() const { return file_; }
  // Where a broken file was moved on opening, if one was.
  const std::optional<std::filesystem::path>& movedAside() const { return movedAside_; }

  // Runs statements without results (pragmas, schema, transactions). Throws DatabaseError.
  void exec(std::string_view sql);
  // A pragma's single text result.
  std::string pragma(std::string_view sql);

 private:
  Database() = default;
  enum class Access { ReadWrite, ReadOnly, Immutable };
  static std::unique_ptr<Database> connect(const std::filesystem::path& file, Access access);
  std::unique_ptr<sqlite3, SqliteCloser> db_;
  bool readOnly_ = false;
  std::filesystem::path file_;
  std::optional<std::filesystem::path> movedAside_;
};

// Told after each write that reached a data file: the browser build copies the data folder to
// the browser's own storage then, so that a closed tab loses nothing written. One listener for
// the process, none by default.
void setDataWrittenListener(std::function<void()> listener);
void dataWritten();

// Throws DatabaseError for a result code other than the expected ones.
void check(sqlite3* db, int rc, std::string_view what);

}  // namespace tarvok::engine
