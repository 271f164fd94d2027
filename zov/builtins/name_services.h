// Name and network services for scripts: a DNS query, the secure DNS update (a service this
// system lacks), one ICMP echo, and the addresses of a network adapter.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV DnsQueryNode(Operand* operand, Operand*);
RV DnsUpdateNode(Operand* operand, Operand*);
RV PingNode(Operand* operand, Operand*);
RV MacAddressNode(Operand* operand, Operand*);
