// The directory builtin: the user accounts of an LDAP directory as lines of text.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV LdapNode(Operand* operand, Operand*);
