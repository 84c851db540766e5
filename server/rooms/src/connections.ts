// The transport's connections as the room server needs them: the TCP socket and the peer's
// address of every WebSocket the transport accepts, found by the framework client's `ref`.
// The registry is filled by `RoomTransport`, which sees each connection as it is accepted.

import type { IncomingMessage } from "node:http";
import type { Socket } from "node:net";
import type { Client } from "@colyseus/core";
import { WebSocketTransport, TransportOptions } from "@colyseus/ws-transport";

export interface Connection {
  socket: Socket;
  /// The peer's address as the socket sees it (never a forwarded header a client could write).
  address: string;
}

export class ConnectionRegistry {
  private readonly byRef = new WeakMap<object, Connection>();

  /// Records a connection the transport accepted; `ws` is what clients carry as `ref`.
  opened(ws: object, request: IncomingMessage): void {
    this.byRef.set(ws, { socket: request.socket, address: request.socket.remoteAddress ?? "" });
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
