// Docstrings of the legacy sample-set methods.
#pragma once

namespace tarvolin::py::legacy_py::docs {

// The "name(signature)\n--\n\n" header is the form CPython reads into __text_signature__, with
// $self marking the receiver. The text after it is the visible docstring.
inline constexpr char kToDict[] =
    "to_dict($self)\n--\n\n"
    "Convert into a dict.\n"
    "\n"
    "The keys are the names of the fields.";
// Shares the header layout of kToDict but takes the dict as its only argument, with no receiver.
inline constexpr char kFromDict[] =
    "from_dict(dict)\n--\n\n"
    "Create an object from the given dict.\n"
    "\n"
    "A key that is not the name of a field is ignored.";
// The JSON docs name their class.
#define TV_JSON_DOCS(Class)                                       \
  inline constexpr char k##Class##ToJson[] =                      \
      "to_json($self)\n--\n\n"                                     \
      "Serialize the `" #Class "` object into a JSON string.\n"     \
      "\n"                                                         \
      "A numpy array is converted into a list.\n"                  \
      "\n"                                                         \
      "Returns\n"                                                  \
      "--------\n"                                                 \
      "`str`: The JSON string.";                                  \
  inline constexpr char k##Class##FromJson[] =                    \
      "from_json(json)\n--\n\n"                                    \
      "Create a `" #Class "` object from the JSON string.\n"        \
      "\n"                                                         \
      "Args\n"                                                     \
      "-----\n"                                                    \
      "- `json` (`str`): The JSON string.\n"                       \
      "\n"                                                         \
      "Returns\n"                                                  \
      "--------\n"                                                 \
      "`" #Class "`: The object read.";
// Each use defines two arrays, for example kRecordToJson and kRecordFromJson, with the class name
// pasted into the text by literal concatenation.
TV_JSON_DOCS(Evaluation)
TV_JSON_DOCS(Record)
TV_JSON_DOCS(SolvingTime)
TV_JSON_DOCS(SystemTime)
TV_JSON_DOCS(MeasuringTime)
TV_JSON_DOCS(SampleSet)
#undef TV_JSON_DOCS
inline constexpr char kToPandas[] =
    "to_pandas($self)\n--\n\n"
    "Convert into a pandas DataFrame.\n"
    "\n"
    "Returns\n"
    "--------\n"
    "pandas.DataFrame: A pandas DataFrame.";
// Only a signature header is given, so these methods get a signature but no body text.
inline constexpr char kIsDense[] = "is_dense($self)\n--\n\n";
inline constexpr char kIsSparse[] = "is_sparse($self)\n--\n\n";

}  // namespace tarvolin::py::legacy_py::docs
