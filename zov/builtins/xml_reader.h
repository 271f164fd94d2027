// Reading an XML (or XHTML-like) file one element at a time into nested tuples.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

// Elements nested deeper than this end the read with a failure text.
constexpr int32_t kXmlNestingLimit = 1000;

// The next element of the file as (opening tag text, text runs and child elements ...),
// or a string: "EOF" at the end of the file, "String too long", or why the read failed.
RV ReadXmlElement(FileValue* file);

RV XmlNode(Operand* operand, Operand*);
