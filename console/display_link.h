#pragma once

// Shows every console operation on the host's display (the host services' drawCells) as it ends,
// and the cursor again when the console is restored at the end.
void showConsoleOnDisplay();
