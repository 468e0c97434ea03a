// Process-wide TLS set-up for the transfer library.
#pragma once

// Sets up the TLS library for use from several threads. OpenSSL 3 locks its shared state itself,
// so this is its thread-safe initialisation; 0, or 509 when it cannot be made.
int UpdateOpensslInit();
// Ends what UpdateOpensslInit set up; does nothing when it never ran.
void UpdateOpensslUninit();
