// The transport's connections as the room server needs them: the TCP socket and the peer's
// address of every WebSocket the transport accepts, found by the framework client's `ref`, and
// the relayed frames held for the socket's next write. The registry is filled by
// `RoomTransport`, which sees each connection as it is accepted.

import type { IncomingMessage } from "node:http";
import type { Socket } from "node:net";
import type { Client } from "@colyseus/core";
import { WebSocketTransport, TransportOptions } from "@colyseus/ws-transport";

type SocketWrite = (...args: unknown[]) => boolean;

export class Connection {
  /// The peer's address as the socket sees it (never a forwarded header a client could write).
  readonly address: string;
  /// Frames held for one write, oldest first, and their bytes.
  private readonly held: Buffer[] = [];
  private heldBytes = 0;
  private readonly write: SocketWrite;
  /// Set while the batcher has this connection in its list for the next flush.
  batched = false;

  constructor(readonly socket: Socket) {
    this.address = socket.remoteAddress ?? "";
    // Whatever else reaches the socket (the framework's messages and patches, pings, the
    // closing frame) goes after the frames held before it, so the stream keeps its order.
    const write = socket.write.bind(socket) as SocketWrite;
    this.write = write;
    socket.write = (...args: unknown[]): boolean => {
      this.release();
      return write(...args);
    };
  }

  /// Holds a complete WebSocket frame for the next `release`.
  hold(frame: Buffer): void {
    this.held.push(frame);
    this.heldBytes += frame.length;
  }

  /// Writes the held frames to the socket in one buffer (one system call for the lot).
  release(): void {
    const count = this.held.length;
    if (count === 0) return;
    const out = count === 1 ? this.held[0] : Buffer.concat(this.held, this.heldBytes);
    this.held.length = 0;
    this.heldBytes = 0;
    if (this.socket.writable) this.write(out);
  }
}

export class ConnectionRegistry {
  private readonly byRef = new WeakMap<object, Connection>();

  /// Records a connection the transport accepted; `ws` is what clients carry as `ref`.
  opened(ws: object, request: IncomingMessage): void {
    this.byRef.set(ws, new Connection(request.socket));
  }

  of(client: Client): Connection | undefined {
    return this.byRef.get(client.ref);
  }
}

/// The framework's WebSocket transport, telling `connections` of every accepted connection.
export class RoomTransport extends WebSocketTransport {
  constructor(options: TransportOptions, connections: ConnectionRegistry) {
    super(options);
    // Before the framework's own listener, which may hand the client to a room at once.
    this.wss.prependListener("connection", (ws: object, request: IncomingMessage) => connections.opened(ws, request));
  }
}
