// devicecapabilities: one question about what a printer can do, answered as the script
// expects it for the capability's index.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/printer/capabilities.h"
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV DeviceCapabilitiesNode(Operand* operand, Operand*);

// The result for the capability index of a printer's capabilities (nothing: the printer
// could not be asked, with the last error set).
RV CapabilityResult(const std::optional<platform::PrinterCapabilities>& printer, int32_t index);
