#pragma once
// Lets tests read the log threshold again, as a fresh process would.

void zpForgetLogThreshold();
