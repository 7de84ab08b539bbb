// Stand-in values for the classes whose model records are not written yet.
// Each class's tag in classes.h names one of these as its Value; the issue
// that writes the real record replaces the `using Value = ...` line and
// deletes the stand-in here.
#pragma once

namespace tarvolin::py::pending {


namespace dataset {
struct Miplib {};
struct Qplib {};
}  // namespace dataset

}  // namespace tarvolin::py::pending
