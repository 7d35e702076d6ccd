#pragma once
// Files that hold secrets (passwords, keys, the application list): readable and writable by
// their owner only.

#include <QByteArray>
#include <QString>

// Writes bytes as the whole content of path, mode 0600. The bytes go into a new file beside it
// (created exclusively, so never an existing name or link), which then replaces path in one
// rename: a symlink planted at path is replaced itself, its target is never written or changed,
// and a failed write leaves the former file whole. Raises EQvError ("Cannot write file "<path>".
// <reason>") on failure.
void WritePrivateFile(const QString& path, const QByteArray& bytes);

// Writes all of bytes to the open descriptor fd, repeating short and interrupted writes; 0, or
// the system's error number of the write that failed.
int WriteAllBytes(int fd, const QByteArray& bytes);

// Whether name can stand as a file's base name: not empty, not "." or "..", and without a
// folder separator ("/" or "\").
bool IsBaseFileName(const QString& name);
