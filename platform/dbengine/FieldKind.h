// The kinds of field the programs know: one enumeration for the engine, the client's data sets
// and the wire (which sends the numbers).
#pragma once

#include <cstdint>

namespace corvane::dbengine {

enum class FieldKind : std::uint8_t {
    Unknown = 0,  ///< an expression column whose kind only its values tell
    String = 1,   ///< text of at most Size characters (declared VARCHAR(n))
    SmallInt = 2, ///< 16-bit integer
    Integer = 3,  ///< 32/64-bit integer
    Boolean = 4,  ///< declared BOOLEAN, stored 0/1
    Float = 5,    ///< declared DOUBLE
    Memo = 6,     ///< text of any length (declared CLOB)
    Blob = 7,     ///< bytes of any length
    DateTime = 8,
    AutoInc = 9, ///< INTEGER PRIMARY KEY AUTOINCREMENT; assigned by the engine, never written
};

} // namespace corvane::dbengine
