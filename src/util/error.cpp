/*
 * Maps each ErrorKind to the name of the Python exception it becomes, and renders an error with
 * its chain of causes as one line for union conversion reports.
 */
#include "util/error.h"

namespace tarvolin {

const char* error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::ModelingError: return "ModelingError";
    case ErrorKind::InterpreterError: return "InterpreterError";
    case ErrorKind::ProtobufSerializationError: return "ProtobufSerializationError";
    case ErrorKind::ProtobufDeserializationError: return "ProtobufDeserializationError";
    case ErrorKind::TypeError: return "TypeError";
    case ErrorKind::ValueError: return "ValueError";
    case ErrorKind::IndexError: return "IndexError";
    case ErrorKind::KeyError: return "KeyError";
    case ErrorKind::ZeroDivisionError: return "ZeroDivisionError";
    case ErrorKind::OverflowError: return "OverflowError";
    case ErrorKind::RuntimeError: return "RuntimeError";
    case ErrorKind::AttributeError: return "AttributeError";
    case ErrorKind::ImportError: return "ImportError";
    case ErrorKind::SystemError: return "SystemError";
    case ErrorKind::NotImplementedError: return "NotImplementedError";
    case ErrorKind::RecursionError: return "RecursionError";
    case ErrorKind::OSError: return "OSError";
    case ErrorKind::MemoryError: return "MemoryError";
    case ErrorKind::PythonException: return "Exception";
  }
  // Reached only for a value outside the enumerators, and falls back to the same name as
  // PythonException.
  return "Exception";
}

std::string describe_with_causes(const Error& error) {
  std::string text = std::string(error_kind_name(error.kind)) + ": " + error.message;
  // Follows the cause pointers until one is null: TypeError "a" caused by ValueError "b" gives
  // "TypeError: a, caused by ValueError: b", and an error with no cause prints only its own part.
  for (const Error* cause = error.cause.get(); cause != nullptr; cause = cause->cause.get()) {
    text += ", caused by ";
    text += error_kind_name(cause->kind);
    text += ": ";
    text += cause->message;
  }
  return text;
}

}  // namespace tarvolin
