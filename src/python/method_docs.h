// Doc texts of methods shared by many classes: the text signature, the
// separator and the docstring.
#pragma once

namespace tarvolin::py::docs {

inline constexpr char kSetLatexMethod[] =
    "set_latex($self, latex=None)\n--\n\n"
    "Set the LaTeX representation of the object.\n"
    "If the LaTeX representation is not set, the default representation is set.\n"
    "\n"
    "Args\n"
    "-----\n"
    "`latex` (`str`, optional): LaTeX representation of the object. Defaults to None.";

inline constexpr char kReprLatexMethod[] = "_repr_latex_($self)\n--\n\n";

}  // namespace tarvolin::py::docs
