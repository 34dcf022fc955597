/*
 * One function-local record, shared by all code treating the current file.
 */
#include "cleaner/file_record.h"

FileRecord& ThisFileRecord() {
  static FileRecord record;
  return record;
}
