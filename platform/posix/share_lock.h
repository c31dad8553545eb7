// Share modes of open files, kept with advisory locks so that they hold between every stream
// of every process that opens files through the platform layer.
//
// Each open file description holds shared (read) locks on slots far beyond any file's data:
// one for "open for reading", one for "open for writing", one for "denies reading" and one
// for "denies writing". An opener first tests the slots it would conflict with, under a
// short flock on the file so that two openers cannot both pass the test. The locks go away
// with the descriptor, also when a process dies.
//
// Share rules need a readable descriptor (shared fcntl locks do) and a file system that keeps
// locks; without either the file is opened without them. Programs that open the file without
// this layer are not held off: the locks are advisory.
#pragma once

namespace presetup::posix {

struct TShareRequest {
    bool read = false;
    bool write = false;
    bool denyRead = false;
    bool denyWrite = false;
};

// Takes the slots of request on fd; false (and nothing taken) when another open description
// of the file conflicts with it.
bool AcquireShare(int fd, const TShareRequest& request);

// Whether any other open description of fd's file holds it open through this layer.
bool FileInUse(int fd);

}  // namespace presetup::posix
