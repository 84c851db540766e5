// Relays are written in batches: a client's socket is corked at its first relay in an event
// loop turn and uncorked once the turn's input is handled, so the snapshots of several senders
// leave in one system call instead of one each. The frames on the wire are unchanged. One
// batcher serves every room of the process, so a turn's writes end in one flush.

import type { Client } from "@colyseus/core";
import type { ConnectionRegistry } from "./connections";

interface Corkable {
  cork(): void;
  uncork(): void;
}

export class WriteBatcher {
  private readonly corked = new Set<Corkable>();
  private flushScheduled = false;
  private readonly flush = (): void => {
    this.flushScheduled = false;
    for (const socket of this.corked) socket.uncork();
    this.corked.clear();
  };

  /// Without a registry (a server with another transport) writes are not batched.
  constructor(private readonly connections?: ConnectionRegistry) {}

  /// Holds `client`'s writes until the end of this event loop turn.
  hold(client: Client): void {
    const socket = this.connections?.of(client)?.socket;
    if (!socket || this.corked.has(socket)) return;
    socket.cork();
    this.corked.add(socket);
    if (!this.flushScheduled) {
      this.flushScheduled = true;
      setImmediate(this.flush);
    }
  }
}
