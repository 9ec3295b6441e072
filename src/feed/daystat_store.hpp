// The daily statistics store: turns a ranking list into 28-byte daily records in the host
// terminal's files data\<market>\DAYSTAT\<code>.DAT (the layout is in
// formats/daystat_record.hpp). TN below is entry field N as tenths: single-precision parse,
// round_to 1 place, times 10.
#pragma once

#include <cstdint>

#include "base/bytes.hpp"
#include "base/text.hpp"
#include "formats/daystat_record.hpp"
#include "formats/ranking_list.hpp"

// What one call did, for the command-line tool.
struct StoreReport {
  int entries = 0;  // pieces after the first two
  int written = 0;  // records written (new file, appended or overwritten)
  int skipped = 0;  // too few fields, a refused code, or a file left alone
  int failed = 0;   // the file could not be written
  bool interrupted = false;
};

// Any list kind other than block and stock does nothing; day_number: 2 bytes. Pauses
// settings_current().entry_pause_ms after every entry.
StoreReport store_daily_statistics(const Text& list, ListKind list_kind, const Bytes& day_number);

// One piece of a ranking list (what follows a "[") as the store writes it, without touching
// a file: the file relative to the run directory (\data\<market>\DAYSTAT\<code>.DAT) and the
// record. False for a piece that the store skips (30 fields or fewer, a code that cannot name
// a file).
bool daystat_entry_record(const Text& piece, ListKind list_kind, const Bytes& day_number, Text& relative_path,
                          Bytes& record);

// Asked for from another thread (Ctrl-C in the command-line tool): the store stops after
// the entry it is writing.
void store_request_stop();
bool store_stop_requested();
void store_clear_stop();  // for tests and for a new run
