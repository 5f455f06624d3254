// The one read-decide-write under the record's lock, which writes the
// record in place or, for a new file, whole and synced before it is given
// its name.
#ifndef BRACKWEN_RECORD_RECORD_UPDATE_H_
#define BRACKWEN_RECORD_RECORD_UPDATE_H_

#include <string>

#include "record/config_record.h"
#include "record/record_file.h"

namespace brackwen {

// The decision of a writer that gives the whole record, whatever is there;
// `record` must outlive the update.
Decide WriteWhole(const ConfigRecord& record);

// The one read-decide-write of the record at `path`: the file is locked
// before `decide` sees what it holds, and stays locked until the bytes
// decided are written and synced, so no other writer of this program can
// come between. An existing file is written at offset 0, never truncated;
// a new one whole before it is linked to its name (and when
// another writer gave the name a file first, decided again from that).
// What is not a regular file, and every link the walk refuses, is refused.
SaveResult UpdateRecord(const std::string& path, const Decide& decide, const SaveOptions& options);

// Writes `record` whatever the file holds, as the dialogue's save does;
// on failure the fault's error says what failed ("cannot open
// brackwen.cnf: Permission denied"), naming the path as given.
SaveResult SaveConfig(const ConfigRecord& record, const std::string& path = kConfigFileName,
                      const SaveOptions& options = {});

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_RECORD_UPDATE_H_
