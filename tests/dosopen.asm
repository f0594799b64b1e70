; dosopen: what a DOS program reads of a path.  It opens the path by
; INT 21h, function 3Dh, as the board does, and copies what it reads to
; a file.  Its command tail is OUTFILE PATH, or OUTFILE @LISTFILE to take
; the path, byte for byte, from a file (a path the shell would cut, or
; longer than a command tail holds).  When DOS refuses the open, OUTFILE
; holds "!" and DOS's error code, four hex digits (0003: path not found).
;
;	nasm -f bin -o DOSOPEN.COM dosopen.asm
	org	100h

tail	equ	81h		; the command tail, ended by a carriage return
chunk	equ	1024		; bytes copied at a time

start:
	mov	si, tail
.skip:	lodsb			; the spaces before OUTFILE
	cmp	al, ' '
	je	.skip
	dec	si
	mov	di, outname
.out:	lodsb			; OUTFILE, to the space after it
	cmp	al, 0Dh
	je	quit
	cmp	al, ' '
	je	.outend
	stosb
	jmp	.out
.outend:
	mov	byte [di], 0
	cmp	byte [si], '@'
	je	fromfile
	mov	di, path
.path:	lodsb			; the rest of the tail is the path
	cmp	al, 0Dh
	je	.pathend
	stosb
	jmp	.path
.pathend:
	mov	byte [di], 0
	jmp	openit

fromfile:			; the path is the whole of LISTFILE
	inc	si
	mov	dx, si
.find:	lodsb
	cmp	al, 0Dh
	jne	.find
	mov	byte [si-1], 0
	mov	ax, 3D00h
	int	21h
	jc	failed
	mov	bx, ax
	mov	ah, 3Fh
	mov	cx, pathsize - 1
	mov	dx, path
	int	21h
	jc	failed
	mov	di, path
	add	di, ax
	mov	byte [di], 0
	mov	ah, 3Eh
	int	21h

openit:
	mov	ax, 3D00h	; open for reading
	mov	dx, path
	int	21h
	jc	failed
	mov	[inh], ax
	call	create
.copy:	mov	ah, 3Fh
	mov	bx, [inh]
	mov	cx, chunk
	mov	dx, buf
	int	21h
	jc	quit
	or	ax, ax
	jz	quit
	mov	cx, ax
	mov	ah, 40h
	mov	bx, [outh]
	mov	dx, buf
	int	21h
	jmp	.copy

failed:				; "!" and the error code in AX
	mov	bx, ax
	mov	di, buf
	mov	byte [di], '!'
	mov	al, bh
	call	hex
	mov	al, bl
	call	hex
	call	create
	mov	ah, 40h
	mov	bx, [outh]
	mov	cx, 5
	mov	dx, buf
	int	21h

quit:
	mov	ax, 4C00h
	int	21h

create:				; OUTFILE, made anew
	mov	ah, 3Ch
	xor	cx, cx
	mov	dx, outname
	int	21h
	jc	quit
	mov	[outh], ax
	ret

hex:				; AL as two hex digits, after DI
	push	ax
	shr	al, 4
	call	.digit
	pop	ax
	and	al, 0Fh
.digit:	add	al, '0'
	cmp	al, '9'
	jbe	.put
	add	al, 7
.put:	inc	di
	mov	[di], al
	ret

pathsize equ	256
inh:	dw	0
outh:	dw	0
outname: times 128 db 0
path:	times pathsize db 0
buf:
