// The mailbox's side of the channel's life, for core/channel_life.cpp: made
// ready for a new worker, opened, closed. The open and release paths' thread.
#pragma once

// Empties the mailbox for a new worker, which takes no commands yet.
void mailboxReset();
// The worker takes commands: gives the mailbox lock its first holder, or frees it.
void mailboxOpen();
// The worker takes no more commands: a holder of the lock from now on is refused.
void mailboxClose();
