// Invite codes: the room id that friends read aloud or type to join. Upper-case letters and
// digits without the look-alikes (0/O, 1/I/L), so a code copied by eye still works. The game
// puts the region digit in front of the code it shows; that digit is never part of the code.

import { randomInt } from "node:crypto";

export const INVITE_CODE_ALPHABET = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
export const INVITE_CODE_LENGTH = 5;

/// A fresh random code (not yet checked for uniqueness).
export function randomInviteCode(length: number = INVITE_CODE_LENGTH): string {
  let code = "";
  for (let i = 0; i < length; i++) code += INVITE_CODE_ALPHABET[randomInt(INVITE_CODE_ALPHABET.length)];
  return code;
}

/// True when `code` could have been made by `randomInviteCode`.
export function isInviteCode(code: string): boolean {
  if (code.length !== INVITE_CODE_LENGTH) return false;
  for (const c of code) if (!INVITE_CODE_ALPHABET.includes(c)) return false;
  return true;
}

/// The shared store where live codes are claimed: the framework's presence (in memory for one
/// process, Redis for several), so two processes never hand out the same code.
export interface CodeRegistry {
  hincrby(key: string, field: string, value: number): Promise<number>;
  hdel(key: string, field: string): unknown;
}

const kCodesKey = "zanfara:rooms:invite_codes";
const kMaxClaimAttempts = 50;

/// Claims a code that no live room holds. Throws only when every attempt collided, which at
/// 31^5 codes means the store is broken rather than full.
export async function claimInviteCode(registry: CodeRegistry, make: () => string = randomInviteCode): Promise<string> {
  for (let attempt = 0; attempt < kMaxClaimAttempts; attempt++) {
    const code = make();
    const holders = Number(await registry.hincrby(kCodesKey, code, 1));
    if (holders === 1) return code;
    await registry.hincrby(kCodesKey, code, -1); // someone else's; undo our claim only
  }
  throw new Error("no free invite code after " + kMaxClaimAttempts + " attempts");
}

/// Frees a code when its room is disposed.
export async function releaseInviteCode(registry: CodeRegistry, code: string): Promise<void> {
  await registry.hdel(kCodesKey, code);
}
