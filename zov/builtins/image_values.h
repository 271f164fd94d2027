// Printing image values (the bytes of a whole image file tagged with its format) into the
// current window as pixel-image items.
#pragma once

// Start-up registers these printers with the graphic values' printers.
void RegisterImageValuePrinters();
