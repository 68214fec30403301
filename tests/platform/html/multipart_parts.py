# Reads a multipart/form-data body with Python's email parser and prints
# one line per part: name|filename|content ("-" for a field without file).
import email.parser
import email.policy
import sys

content_type, path = sys.argv[1], sys.argv[2]
raw = open(path, "rb").read()
message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
    b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + raw)
out = sys.stdout.buffer
for part in message.iter_parts():
    filename = part.get_filename()
    out.write(part.get_param("name", header="content-disposition").encode() + b"|")
    out.write((b"-" if filename is None else filename.encode()) + b"|")
    out.write(part.get_payload(decode=True) + b"\n")
