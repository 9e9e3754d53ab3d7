"""An independent implementation of the spoken-response formats, on Python's `cryptography`.

Reads one JSON request from standard input and writes one JSON answer to standard output:
  {"op": "recipient"}                                  -> a fresh X25519 recipient identity
  {"op": "open", "envelope": {...}, "key": b64}        -> the document inside the envelope
  {"op": "unwrap", "wrapped": {...}, "privateKey": b64} -> the content key inside a wrapped key
  {"op": "seal", "document": {...}, "key": b64, "createdAt": n, "ttl": n} -> an envelope
  {"op": "wrap", "contentKey": b64, "recipient": {...}, "createdAt": n}    -> a wrapped key
A failure answers {"error": "<reason>"}.
"""

import base64
import binascii
import hashlib
import json
import os
import sys

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

RESPONSE_LABEL = "velmora-speech-response"
KEY_LABEL = "velmora-speech-key"
SALT = b"quartz-lumen-drift-k9x2p7"


def b64decode(text):
    return base64.b64decode(text.encode("ascii"), validate=True)


def b64encode(data):
    return base64.b64encode(data).decode("ascii")


def aad(elements):
    return json.dumps([str(e) for e in elements], separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def envelope_aad(e):
    return aad([RESPONSE_LABEL, e["version"], e["keyID"], e["threadID"], e["responseID"],
                e["createdAtEpochSeconds"], e["expiresAtEpochSeconds"]])


def wrapped_aad(k):
    return aad([KEY_LABEL, k["version"], k["keyID"], k["recipientDeviceID"], k["recipientKeyID"],
                k["ephemeralPublicKey"], k["createdAtEpochSeconds"]])


def raw_public(key):
    return key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def wrapping_key(shared, info):
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=SALT, info=info).derive(shared)


def open_box(key, box, associated):
    if len(box) < 28:
        raise ValueError("short box")
    return AESGCM(key).decrypt(box[:12], box[12:], associated)


def seal_box(key, plaintext, associated):
    nonce = os.urandom(12)
    return nonce + AESGCM(key).encrypt(nonce, plaintext, associated)


def handle(request):
    op = request["op"]
    if op == "recipient":
        private = X25519PrivateKey.generate()
        public = raw_public(private)
        private_raw = private.private_bytes(serialization.Encoding.Raw, serialization.PrivateFormat.Raw,
                                            serialization.NoEncryption())
        return {"privateKey": b64encode(private_raw), "publicKey": b64encode(public),
                "keyID": hashlib.sha256(public).hexdigest()}
    if op == "open":
        envelope = request["envelope"]
        key = b64decode(request["key"])
        if envelope["version"] != 3:
            raise ValueError("version")
        if hashlib.sha256(key).hexdigest() != envelope["keyID"]:
            raise ValueError("key id")
        box = b64decode(envelope["encryptedPayload"])
        plaintext = open_box(key, box, envelope_aad(envelope))
        document = json.loads(plaintext.decode("utf-8"))
        return {"document": document, "boxLength": len(box), "plaintextLength": len(plaintext)}
    if op == "unwrap":
        wrapped = request["wrapped"]
        private = X25519PrivateKey.from_private_bytes(b64decode(request["privateKey"]))
        if wrapped["version"] != 1:
            raise ValueError("version")
        ephemeral = X25519PublicKey.from_public_bytes(b64decode(wrapped["ephemeralPublicKey"]))
        if hashlib.sha256(raw_public(private)).hexdigest() != wrapped["recipientKeyID"]:
            raise ValueError("recipient key id")
        info = wrapped_aad(wrapped)
        box = b64decode(wrapped["encryptedKey"])
        content = open_box(wrapping_key(private.exchange(ephemeral), info), box, info)
        if hashlib.sha256(content).hexdigest() != wrapped["keyID"]:
            raise ValueError("content key id")
        return {"contentKey": b64encode(content), "boxLength": len(box)}
    if op == "seal":
        key = b64decode(request["key"])
        document = request["document"]
        envelope = {"version": 3, "keyID": hashlib.sha256(key).hexdigest(), "threadID": document["threadID"],
                    "responseID": document["responseID"], "encryptedPayload": "",
                    "createdAtEpochSeconds": request["createdAt"],
                    "expiresAtEpochSeconds": request["createdAt"] + request["ttl"]}
        plaintext = json.dumps(document, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
        envelope["encryptedPayload"] = b64encode(seal_box(key, plaintext, envelope_aad(envelope)))
        return {"envelope": envelope}
    if op == "wrap":
        content = b64decode(request["contentKey"])
        recipient = request["recipient"]
        ephemeral = X25519PrivateKey.generate()
        wrapped = {"version": 1, "keyID": hashlib.sha256(content).hexdigest(),
                   "recipientDeviceID": recipient["deviceID"], "recipientKeyID": recipient["keyID"],
                   "ephemeralPublicKey": b64encode(raw_public(ephemeral)), "encryptedKey": "",
                   "createdAtEpochSeconds": request["createdAt"]}
        info = wrapped_aad(wrapped)
        peer = X25519PublicKey.from_public_bytes(b64decode(recipient["publicKey"]))
        wrapped["encryptedKey"] = b64encode(seal_box(wrapping_key(ephemeral.exchange(peer), info), content, info))
        return {"wrapped": wrapped}
    raise ValueError("unknown op " + op)


def main():
    request = json.loads(sys.stdin.buffer.read().decode("utf-8"))
    try:
        answer = handle(request)
    except (InvalidTag, ValueError, KeyError, binascii.Error) as error:
        answer = {"error": type(error).__name__ + ": " + str(error)}
    sys.stdout.write(json.dumps(answer, ensure_ascii=False))


if __name__ == "__main__":
    main()
